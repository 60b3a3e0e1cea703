// brisco: the host session, the facade and the transaction drivers, driven from the command line.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "apps/brisco/brisco_run.h"
#include "apps/brisco/brisco_serve.h"
#include "apps/cli/password_input.h"

namespace {

// The new password of --cambia-password goes from the process list once it is parsed.
void HideNewPassword(int argc, char** argv) {
  // Two forms are blanked in place with 'x', keeping their length: the separate word after an
  // exact --cambia-password, unless that word starts with '-' (so the '-' standard-input marker or
  // a following option stays readable), and the text after '=' in --cambia-password=TEXT.
  const char* name = "--cambia-password";
  const std::size_t n = std::strlen(name);
  for (int i = 1; i < argc; ++i) {
    char* a = argv[i];
    if (std::strcmp(a, name) == 0 && i + 1 < argc && argv[i + 1][0] != '-')
      std::memset(argv[i + 1], 'x', std::strlen(argv[i + 1]));
    else if (std::strncmp(a, name, n) == 0 && a[n] == '=')
      std::memset(a + n + 1, 'x', std::strlen(a + n + 1));
  }
}

}  // namespace

// One subcommand is chosen. serve, watch and interfaces return straight after parsing, while run
// blanks the passwords in argv, reads the login password, turns the repeatable options into an
// ordered list of operations and hands it to Run.
int main(int argc, char** argv) {
  CLI::App app{"brisco: works MCTC host cases through the clsPrenota facade"};
  // With a positive count CLI11 requires exactly that many subcommands, so a bare brisco or two
  // subcommands is a parse error.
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
  // The operations, each repeatable; they run in the order they stand on the command line.
  std::vector<std::string> submit, po89, annulla, fineGiornata, visualizza, rigenera;
  std::string nuovaPassword;
  auto* optSubmit = cmd->add_option("--submit", submit, "case document to submit (repeatable, in order)");
  auto* optPo89 =
      cmd->add_option("--po89", po89, "PO89 case document worked by the PO89 driver alone (repeatable)");
  // expected(2) makes each use take two words and take_all keeps the values of every repeat, so
  // annulla holds the pairs flat: --annulla A 1 --annulla B 2 gives {A, 1, B, 2}, which the loop
  // over parse_order cuts back into pairs.
  auto* optAnnulla =
      cmd->add_option("--annulla", annulla, "AnnullaPratica: cancel the case PARAMETRO of type TIPO")
          ->expected(2)
          ->take_all()
          ->type_name("TIPO PARAMETRO");
  // expected(0, 1) lets the option stand without a word; nuovaPassword then stays empty and
  // ReadPassword falls back to FENDRIX_NEW_PASSWORD.
  auto* optPassword =
      cmd->add_option(
             "--cambia-password", nuovaPassword,
             "ChangePasswordDTT: the new host password (old = the login password); '-' reads it from "
             "standard input, and FENDRIX_NEW_PASSWORD is used when it is empty")
          ->expected(0, 1)
          ->type_name("NUOVA");
  // Only the shape is checked: at least one comma, a numeric TIPO and, when a second comma follows
  // the day, a numeric STATO; the day and the office code pass as they are. An empty string
  // returned from the check means the value is accepted.
  auto* optFine = cmd->add_option("--fine-giornata", fineGiornata,
                                  "getFineGiornata: kind (1 trial plates, 2-8 document lists), day DDMMYYYY, "
                                  "state (0 all, 1 EMESSA, 2 ANNULLATA), office code")
                      ->type_name("TIPO,GGMMAAAA[,STATO[,CODUP]]")
                      ->check([](const std::string& v) -> std::string {
                        const auto first = v.find(',');
                        if (first == std::string::npos) return "wants TIPO,GGMMAAAA[,STATO[,CODUP]]";
                        // An optional minus and up to 9 digits: what a 32-bit number holds.
                        auto number = [](const std::string& t) {
                          // from skips a leading minus: "-12" checks two digits, while "-" and ""
                          // fail because nothing is left. Ten digits fail the size test; nine
                          // digits reach at most 999999999, below the 32-bit maximum 2147483647.
                          const std::size_t from = !t.empty() && t[0] == '-' ? 1 : 0;
                          return t.size() > from && t.size() - from <= 9 &&
                                 t.find_first_not_of("0123456789", from) == std::string::npos;
                        };
                        if (!number(v.substr(0, first))) return "TIPO is a number";
                        const auto second = v.find(',', first + 1);
                        if (second != std::string::npos) {
                          const auto third = v.find(',', second + 1);
                          // STATO runs from after the second comma to the third or to the end: in
                          // "1,DDMMYYYY,2,ABC" first is 1, second 10 and third 12, so the
                          // substring is the one character at 11, "2".
                          if (!number(v.substr(second + 1, third == std::string::npos ? std::string::npos
                                                                                      : third - second - 1)))
                            return "STATO is a number";
                        }
                        return "";
                      });
  auto* optVisualizza =
      cmd->add_option("--visualizza", visualizza, "VisualizzaPratica: show the case PARAMETRO of type TIPO")
          ->expected(2)
          ->take_all()
          ->type_name("TIPO PARAMETRO");
  auto* optRigenera =
      cmd->add_option("--rigenera", rigenera, "RigeneraBuffer: have the host print the case PARAMETRO again")
          ->expected(2)
          ->take_all()
          ->type_name("TIPO PARAMETRO");
  auto* optMostra = cmd->add_flag("--mostra")->description("VisualizzaEmulatore at this point");
  auto* optNascondi =
      cmd->add_flag("--nascondi")->description("NascondiEmulatore (close the window) at this point");
  auto* xsd = cmd->add_option("--xsd", run.xsd, "schema folder, ending with '/' (taken as given)");
  cmd->add_option("--prenota", run.prenota, "1 books (FD), 2 prints (ST); default 0");
  cmd->add_flag("--no-send", run.noSend, "fill the host forms in without transmitting them");
  cmd->add_option(
      "--registro", run.registro,
      "after the other operations, read back a registered vehicle by plate type and plate (repeatable)");
  cmd->add_option(
      "--stato-targa", run.statoTarga,
      "after the other operations, read a plate's status by plate type and plate (repeatable; with --cf)");
  cmd->add_option("--cf", run.cf, "fiscal code of the plate's assignee, for --stato-targa");
  auto* st63 = cmd->add_option("--st63", run.st63,
                               "case document for clsST63, called directly (repeatable; with --xsd)");
  auto* st64 = cmd->add_option("--st64", run.st64,
                               "case document for clsST64, called directly (repeatable; with --xsd)");
  cmd->add_option("--trace", run.trace,
                  "write a trace for support: every byte to and from the host with time stamps, the screen "
                  "at each transmission, the host messages; passwords masked; mode 0600");
  // The callback runs once the run subcommand is parsed, and a throw from it is reported by
  // CLI11_PARSE like any parse error; count() tells whether --xsd was given at all.
  cmd->callback([&] {
    if ((!submit.empty() || !po89.empty()) && xsd->count() == 0)
      throw CLI::RequiredError("--xsd (with --submit or --po89)");
    if ((st63->count() > 0 || st64->count() > 0) && xsd->count() == 0)
      throw CLI::RequiredError("--xsd (with --st63 or --st64)");
  });

  // The server takes no password: each caller gives its own to Connessione.
  fendrix::brisco::ServeOptions serve;
  CLI::App* serveCmd = app.add_subcommand(
      "serve", "the automation server: publishes clsPrenota on D-Bus as org.velmoria.Fendrix.Brisco");
  serveCmd->add_flag("--system", serve.system, "own the name on the system bus instead of the session bus");
  serveCmd->add_option("--name", serve.name, "suffix of the bus name: org.velmoria.Fendrix.Brisco.SUFFIX");

  fendrix::brisco::ServeOptions watch;
  CLI::App* watchCmd =
      app.add_subcommand("watch", "read-only live view of a running server's host screen (Ctrl-C ends it)");
  watchCmd->add_flag("--system", watch.system, "the server runs on the system bus");
  watchCmd->add_option("--name", watch.name, "the server's name suffix (as given to brisco serve --name)");

  std::string folder;
  CLI::App* interfacesCmd =
      app.add_subcommand("interfaces", "write the D-Bus interface descriptions (XML) into a folder");
  interfacesCmd->add_option("folder", folder, "where to write them")->required();

  // On a parse error or --help, CLI11_PARSE returns from main with CLI11's exit code before
  // anything else runs.
  CLI11_PARSE(app, argc, argv);
  // These three subcommands take no password, so they return before argv is blanked and before any
  // password source is read.
  if (serveCmd->parsed()) return fendrix::brisco::Serve(serve);
  if (watchCmd->parsed()) return fendrix::brisco::Watch(watch, std::cout, ::isatty(STDOUT_FILENO) != 0);
  if (interfacesCmd->parsed()) return fendrix::brisco::WriteIntrospection(folder);
  // The parsed options already hold their text in their own std::string objects, so overwriting
  // argv here does not change what was parsed.
  fendrix::cli::HidePasswordArgument(argc, argv);
  HideNewPassword(argc, argv);
  if (!cmd->parsed()) return 2;
  std::string why;
  // A '-' password is read from standard input one byte at a time up to the line feed, so when
  // --cambia-password is '-' as well, the login password is the first line and the new password
  // the second.
  auto secret = fendrix::cli::ReadPassword(password, why);
  if (!secret) {
    std::cerr << "brisco: " << why << " (--password-file, --password-fd, --password - or FENDRIX_PASSWORD)\n";
    return 2;
  }
  run.password = std::move(*secret);

  using fendrix::brisco::Operazione;
  // Options of one value appear once per value in parse_order, so these counters walk submit, po89
  // and fineGiornata in step with it.
  std::size_t nSubmit = 0, nPo89 = 0, nFine = 0;
  // The options of two values are recorded once per value: an operation is complete at its second.
  struct Coppia {
    const CLI::Option* option;
    const std::vector<std::string>& valori;
    Operazione::Tipo tipo;
    std::size_t visti = 0;
  };
  Coppia coppie[] = {{optAnnulla, annulla, Operazione::kAnnulla},
                     {optVisualizza, visualizza, Operazione::kVisualizza},
                     {optRigenera, rigenera, Operazione::kRigenera}};
  // The operations are rebuilt in command-line order, so a --mostra standing between two --submit
  // runs between them.
  for (const CLI::Option* opt : cmd->parse_order()) {
    for (Coppia& c : coppie) {
      // An operation is pushed only on every second entry, from the two values just seen: for {A,
      // 1, B, 2} the second entry pushes (A, 1) and the fourth (B, 2).
      if (opt != c.option || ++c.visti % 2 != 0) continue;
      run.operazioni.push_back({c.tipo, {c.valori.at(c.visti - 2), c.valori.at(c.visti - 1)}});
    }
    if (opt == optSubmit) {
      run.operazioni.push_back({Operazione::kSubmit, {submit.at(nSubmit++)}});
    } else if (opt == optPo89) {
      run.operazioni.push_back({Operazione::kPo89, {po89.at(nPo89++)}});
    } else if (opt == optFine) {
      run.operazioni.push_back({Operazione::kFineGiornata, {fineGiornata.at(nFine++)}});
    } else if (opt == optMostra) {
      run.operazioni.push_back({Operazione::kMostra, {}});
    } else if (opt == optNascondi) {
      run.operazioni.push_back({Operazione::kNascondi, {}});
    } else if (opt == optPassword) {
      // The new password comes from the same kinds of sources as the login password.
      fendrix::cli::PasswordSources nuova;
      // Only option and environment are set here, so the new password comes from its word, from
      // standard input for '-', or from FENDRIX_NEW_PASSWORD when no word was given.
      nuova.option = nuovaPassword;
      nuova.environment = "FENDRIX_NEW_PASSWORD";
      auto testo = fendrix::cli::ReadPassword(nuova, why);
      if (!testo) {
        std::cerr << "brisco: --cambia-password: " << why << " (NUOVA, '-' or FENDRIX_NEW_PASSWORD)\n";
        // Operations collected before this point are dropped too: none has run yet, because Run is
        // reached only after the whole loop.
        return 2;
      }
      run.operazioni.push_back({Operazione::kCambiaPassword, {std::move(*testo)}});
    }
  }
  return fendrix::brisco::Run(run, std::cout);
}
