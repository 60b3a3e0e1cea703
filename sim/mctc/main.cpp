// mctc-sim: a simulated MCTC host over real telnet, for tests, the demo and operator training.
#include <glib-unix.h>
#include <glib.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "sim/mctc/host_session.h"
#include "sim/mctc/telnet_server.h"
#include "sim/mctc/users.h"

#ifndef FENDRIX_MCTC_DATA_DIR
// Default folder for users.txt and the screens folder when the build does not set one.
#define FENDRIX_MCTC_DATA_DIR "."
#endif

int main(int argc, char** argv) {
  using namespace fendrix::mctc;
  CLI::App app{"Simulated MCTC host: telnet, VT220 screens, login, AGTP, printouts"};
  int port = 0;
  std::string bind = "127.0.0.1";
  std::string users = std::string(FENDRIX_MCTC_DATA_DIR) + "/users.txt";
  std::string screens = std::string(FENDRIX_MCTC_DATA_DIR) + "/screens";
  std::string journal, store, faultsFile;
  std::vector<std::string> faults;
  // -1 leaves the split-print fault off; only a value of 0 or more is turned into that fault
  // below.
  int splitPrintMs = -1;
  HostConfig config;
  app.add_option("--port", port, "TCP port (0 picks a free one; the bound port is printed first)");
  app.add_option("--bind", bind, "address to listen on");
  app.add_option("--users", users, "operators file: MATRICOLA:PASSWORD[:YYYY-MM-DD] per line");
  app.add_option("--screens", screens, "folder of the *.screen files");
  app.add_option("--journal", journal, "folder for N.raw and N.log per connection");
  app.add_option("--store", store, "keep the booked cases in this file across runs");
  app.add_option("--faults", faultsFile, "faults per operator: 'OPERATOR fault[=value] ...' per line");
  app.add_option("--fault", faults, "a fault for every operator (repeatable), e.g. echo-delay=200");
  app.add_option("--split-print-ms", splitPrintMs,
                 "send each printout's end sequence in two writes, this far apart");
  app.add_option("--print-delay-ms", config.printDelayMs, "from the answer to the printout");
  app.add_option("--expiry-warn-days", config.expiryWarnDays,
                 "warn of a password expiring within this many days");
  std::string clock;
  app.add_option("--clock", clock, "fix the host's date and time, YYYY-MM-DDTHH:MM (reproducible printouts)");
  // On bad arguments or --help, this macro returns from main with CLI11's exit code.
  CLI11_PARSE(app, argc, argv);
  if (!clock.empty() && !SetFixedClock(clock)) {
    std::fprintf(stderr, "mctc-sim: --clock wants YYYY-MM-DDTHH:MM, not %s\n", clock.c_str());
    return 2;
  }

  // Any loading failure that throws ends the program with status 2, the same as a bad --clock or
  // journal folder; a failed Listen below gives 1.
  try {
    config.screens.LoadFolder(screens);
    config.users.LoadFile(users);
    if (!faultsFile.empty()) config.faults.LoadFile(faultsFile);
    // The --fault entries and the split-print value are applied after the faults file has been
    // loaded.
    for (const auto& f : faults) config.faults.ApplyGlobal(f);
    if (splitPrintMs >= 0) config.faults.ApplyGlobal("split-print=" + std::to_string(splitPrintMs));
    if (!store.empty()) config.store.AttachFile(store);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mctc-sim: %s\n", e.what());
    return 2;
  }
  // Each session looks up its function and transmission handlers here.
  config.app = MakeStandardApplication();
  if (!journal.empty()) {
    // The journal folder is made when missing; a journal that cannot be written is an error at once,
    // not a silent loss of the keystrokes a test or a trainer relies on.
    std::error_code ec;
    // This overload reports failure through ec instead of throwing; an existing path that is not a
    // folder fails the is_directory check.
    std::filesystem::create_directories(journal, ec);
    if (ec || !std::filesystem::is_directory(journal)) {
      std::fprintf(stderr, "mctc-sim: cannot use journal folder %s\n", journal.c_str());
      return 2;
    }
  }

  // Ignored so that writing to a peer that has gone away fails with an error instead of ending the
  // process.
  std::signal(SIGPIPE, SIG_IGN);
  TelnetServer server(config, journal);
  int bound = 0;
  try {
    bound = server.Listen(bind, port);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mctc-sim: %s\n", e.what());
    return 1;
  }
  // The bound port is the first line on standard output, flushed at once, so a caller that asked
  // for port 0 can learn which port to connect to.
  std::printf("%d\n", bound);
  std::fflush(stdout);

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // Returning G_SOURCE_REMOVE detaches the handler after its first signal.
  auto quit = [](gpointer data) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(data));
    return G_SOURCE_REMOVE;
  };
  g_unix_signal_add(SIGTERM, quit, loop);
  g_unix_signal_add(SIGINT, quit, loop);
  g_main_loop_run(loop);
  // Reached only after SIGTERM or SIGINT has stopped the loop.
  server.Shutdown();
  g_main_loop_unref(loop);
  std::fprintf(stderr, "mctc-sim: stopped\n");
  return 0;
}
