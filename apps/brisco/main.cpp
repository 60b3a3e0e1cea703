// brisco: the host session, the facade and the transaction drivers, driven from the command line.
#include <CLI/CLI.hpp>
#include <iostream>

#include "apps/brisco/brisco_run.h"
#include "apps/cli/password_input.h"

int main(int argc, char** argv) {
  CLI::App app{"brisco: works MCTC host cases through the clsPrenota facade"};
  app.require_subcommand(1);

  fendrix::brisco::RunOptions run;
  CLI::App* cmd = app.add_subcommand(
      "run", "Connessione, the submissions asked for, then StopGlink; one JSON line per operation on stdout");
  cmd->add_option("--matricola", run.matricola, "operator code (10 characters)")->required();
  fendrix::cli::PasswordSources password;
  password.environment = "FENDRIX_PASSWORD";
  cmd->add_option("--password-file", password.file,
                  "file holding the operator password (first line; mode 0600, yours)");
  cmd->add_option("--password-fd", password.fd, "open descriptor to read the operator password from");
  cmd->add_option("--password", password.option,
                  "operator password; '-' reads it from standard input. Prefer --password-file or "
                  "FENDRIX_PASSWORD: a password given here is visible to other users while brisco starts");
  cmd->add_option("--agenzia", run.agenzia, "agency code (4 characters)")->required();
  cmd->add_flag("--visibile", run.visibile, "show the emulator window");
  cmd->add_option("--submit", run.submit, "case document to submit (repeatable, in order)");
  auto* xsd = cmd->add_option("--xsd", run.xsd, "schema folder, ending with '/' (taken as given)");
  cmd->add_option("--prenota", run.prenota, "1 books (FD), 2 prints (ST); default 0");
  cmd->add_flag("--no-send", run.noSend, "fill the host forms in without transmitting them");
  cmd->add_option("--trace", run.trace,
                  "write a trace for support: every byte to and from the host with time stamps, the screen "
                  "at each transmission, the host messages; passwords masked; mode 0600");
  cmd->callback([&] {
    if (!run.submit.empty() && xsd->count() == 0) throw CLI::RequiredError("--xsd (with --submit)");
  });

  CLI11_PARSE(app, argc, argv);
  fendrix::cli::HidePasswordArgument(argc, argv);
  if (!cmd->parsed()) return 2;
  std::string why;
  auto secret = fendrix::cli::ReadPassword(password, why);
  if (!secret) {
    std::cerr << "brisco: " << why << " (--password-file, --password-fd, --password - or FENDRIX_PASSWORD)\n";
    return 2;
  }
  run.password = std::move(*secret);
  return fendrix::brisco::Run(run, std::cout);
}
