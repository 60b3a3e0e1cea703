// The entry point the programs look up when a display is there.
#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include <exception>

#include "session/emulator_display.h"
#include "window/emulator_window.h"

extern "C" __attribute__((visibility("default"))) fendrix::EmulatorDisplay* fendrix_crea_emulator_display(
    fendrix::EmulatorModel* model) {
  static const bool ready = [] {
    if (!gtk_init_check()) return false;
    // The name the desktop files recent documents (an exported screen) under.
    if (g_get_application_name() == nullptr) g_set_application_name("Emulatore Telnet Velmoria");
    Gtk::init_gtkmm_internals();
    return true;
  }();
  if (!ready || model == nullptr) return nullptr;
  try {
    return new fendrix::window::EmulatorWindow(*model);
  } catch (const std::exception&) {
    return nullptr;
  }
}
