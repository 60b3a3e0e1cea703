/*
 * Opens the drawn emulator window through a module loaded at run time with dlopen. ApriDisplay
 * first needs $WAYLAND_DISPLAY or $DISPLAY, then asks EntryPoint, which tries the load once per
 * process and caches the entry point or null. A missing module is therefore reported on the first
 * try only and never retried, and the entry is then asked for a window over the model.
 */
#include "session/display_loader.h"

#include <dlfcn.h>

#include <cstdlib>

#include "common/message_box.h"

#ifndef FENDRIX_WINDOW_MODULE_DEFAULT
#define FENDRIX_WINDOW_MODULE_DEFAULT ""
#endif

namespace fendrix {
namespace {

// An empty value counts as unset, so DISPLAY= behaves like no display at all.
bool Impostata(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

// The module's entry point, looked up once; null when it cannot be loaded.
CreaEmulatorDisplayFn EntryPoint() {
  static bool tried = false;
  static CreaEmulatorDisplayFn entry = nullptr;
  if (tried) return entry;
  tried = true;
  const std::string file = ModuloFinestra();
  if (file.empty()) {
    Avviso("emulator window not drawn: no window module in this build");
    return nullptr;
  }
  // RTLD_NODELETE keeps the module mapped for the life of the process, so the cached entry stays
  // callable.
  void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    Avviso(std::string("emulator window not drawn: ") + (why != nullptr ? why : file));
    return nullptr;
  }
  entry = reinterpret_cast<CreaEmulatorDisplayFn>(::dlsym(handle, kCreaEmulatorDisplaySymbol));
  if (entry == nullptr) Avviso("emulator window not drawn: " + file + " is not the window module");
  return entry;
}

}  // namespace

bool DisplayPresente() { return Impostata("WAYLAND_DISPLAY") || Impostata("DISPLAY"); }

std::string ModuloFinestra() {
  if (Impostata("FENDRIX_WINDOW_MODULE")) return std::getenv("FENDRIX_WINDOW_MODULE");
  return FENDRIX_WINDOW_MODULE_DEFAULT;
}

std::unique_ptr<EmulatorDisplay> ApriDisplay(EmulatorModel& model) {
  if (!DisplayPresente()) return nullptr;
  CreaEmulatorDisplayFn entry = EntryPoint();
  if (entry == nullptr) return nullptr;
  std::unique_ptr<EmulatorDisplay> display(entry(&model));
  if (!display) Avviso("emulator window not drawn: the display cannot be opened");
  return display;
}

}  // namespace fendrix
