// The stand-in terminal emulator, installed as "gl.exe" in its folder:
//   gl.exe /regserver                 records its automation server in the registry file
//   gl.exe --automation-fd N          serves GlinkApi on the D-Bus peer connection of descriptor N
//                                     (what the driver does when it creates the automation object)
// It ends when its automation client goes away, or on SIGTERM/SIGINT (raising "STOPPED" first).
#include <glib-unix.h>
#include <glib.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "glinkdriver/glink_bus.h"
#include "sim/glink/bus_service.h"
#include "sim/glink/emulator.h"
#include "sim/glink/registration.h"

namespace {

// The program's full path as it was started (a copy or link named gl.exe keeps that name).
std::string ProgramPath(const char* argv0) {
  std::error_code ec;
  std::filesystem::path p(argv0);
  if (p.has_parent_path()) {
    auto dir = std::filesystem::canonical(p.parent_path(), ec);
    if (!ec) return (dir / p.filename()).string();
  }
  return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

int Usage() {
  std::fprintf(stderr, "uso: gl.exe /regserver | gl.exe --automation-fd N\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = ProgramPath(argv[0]);
  int fd = -1;
  bool regserver = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "/regserver" || a == "-regserver" || a == "--regserver") {
      regserver = true;
    } else if (a == "--automation-fd" && i + 1 < argc) {
      fd = std::atoi(argv[++i]);
    } else if (a == "-Embedding" || a == "/Automation") {
      // what an automation start passes; nothing to do
    } else {
      return Usage();
    }
  }
  if (regserver) {
    std::string why;
    if (!fendrix::glinksim::RegisterServer(program, why)) {
      std::fprintf(stderr, "gl.exe: registrazione non riuscita: %s\n", why.c_str());
      return 1;
    }
    return 0;
  }
  if (fd < 0) return Usage();

  const std::string folder = std::filesystem::path(program).parent_path().string();
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  fendrix::glinksim::Emulatore emulator(folder);
  fendrix::glinksim::BusService service(emulator, [loop] { g_main_loop_quit(loop); });
  std::string why;
  if (!service.Serve(fd, why)) {
    std::fprintf(stderr, "gl.exe: interfaccia di automazione non avviata: %s\n", why.c_str());
    return 1;
  }
  struct Stop {
    fendrix::glinksim::Emulatore* emulator;
    fendrix::glinksim::BusService* service;
    GMainLoop* loop;
  } stop{&emulator, &service, loop};
  auto onSignal = [](gpointer data) -> gboolean {
    auto* s = static_cast<Stop*>(data);
    s->emulator->Stop();
    s->service->Flush();
    g_main_loop_quit(s->loop);
    return G_SOURCE_REMOVE;
  };
  g_unix_signal_add(SIGTERM, onSignal, &stop);
  g_unix_signal_add(SIGINT, onSignal, &stop);
  ::signal(SIGPIPE, SIG_IGN);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  return 0;
}
