// dalvex: the clsSTA operations from the command line.
//   dalvex [--Username U] [--Password P] [--ProtocolloAgenzia N] [--ProtocolloDTT N] OPERATION [ARGS]
// Events go to standard error as they are raised ("CambioStato: ...", "Completato", "errore: ...");
// the result and the properties go to standard output as one JSON object. Exit status 0 only when
// the operation answered 0. SIGINT/SIGTERM cancel a running operation (annulla).
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "apps/cli/password_input.h"
#include "sta/clsSTA.h"

namespace {

using fendrix::sta::clsSTA;

// DocumentoPDF is reported only by its size in bytes, not by its content.
nlohmann::json Properties(const clsSTA& sta) {
  // The password is not echoed back.
  return {{"Username", sta.Username()},
          {"ProtocolloAgenzia", sta.ProtocolloAgenzia()},
          {"ProtocolloACI", sta.ProtocolloACI()},
          {"ProtocolloDTT", sta.ProtocolloDTT()},
          {"TipoPratica", sta.TipoPratica()},
          {"Targa", sta.Targa()},
          {"statoPratica", sta.statoPratica()},
          {"DataLavorazione", sta.DataLavorazione()},
          {"DataPresentazione", sta.DataPresentazione()},
          {"ErrorePratica", sta.ErrorePratica()},
          {"DocumentoPDF", {{"bytes", sta.DocumentoPDF().size()}}}};
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"STA cooperative web service client"};
  app.require_subcommand(1, 1);
  std::string username, password, protocolloAgenzia, protocolloDTT;
  app.add_option("--Username", username, "STA user code");
  fendrix::cli::PasswordSources secret;
  secret.environment = "FENDRIX_STA_PASSWORD";
  // --Password is spelled with a capital; HidePasswordArgument blanks this spelling as well as
  // --password.
  app.add_option("--Password", secret.option,
                 "STA user password; '-' reads it from standard input. Prefer --password-file or "
                 "FENDRIX_STA_PASSWORD: a password given here is visible to other users");
  app.add_option("--password-file", secret.file,
                 "file holding the STA password (first line; mode 0600, yours)");
  app.add_option("--password-fd", secret.fd, "open descriptor to read the STA password from");
  // 0 means not given: only a positive value reaches TempoMassimo.
  int tempoMassimo = 0;
  app.add_option(
      "--tempo-massimo", tempoMassimo,
      "longest the operation may take in all, seconds (default Fendrix.ini [STA] TempoMassimo, else 300)");
  app.add_option("--ProtocolloAgenzia", protocolloAgenzia, "agency protocol of the case");
  app.add_option("--ProtocolloDTT", protocolloDTT, "DTT protocol of the case");

  std::string file;
  int tipoDocumento = 0;
  std::string out;
  auto* connetti = app.add_subcommand("connetti", "check the credentials");
  auto* inviaXML = app.add_subcommand("inviaXML", "insert a case from its case document");
  inviaXML->add_option("FILE", file, "case document")->required();
  auto* validaPratica = app.add_subcommand("validaPratica", "validate the case");
  auto* presentaPratica = app.add_subcommand("presentaPratica", "present the case");
  auto* cancellaPratica = app.add_subcommand("cancellaPratica", "cancel the case");
  auto* vediDocumento = app.add_subcommand("vediDocumento", "fetch a document of the case");
  vediDocumento->add_option("TIPO", tipoDocumento, "0 tpCDP, 1 tpCDR, 2 tpCDC, 3 tpTAG")->required();
  vediDocumento->add_option("--out", out, "file to write the document to");
  auto* ricercaPratica = app.add_subcommand("ricercaPratica", "search the case by its protocols");
  auto* visualizzaErrore = app.add_subcommand("visualizzaErrore", "read the case's error description");
  // fallthrough lets the main options, such as --Username, also stand after the subcommand name.
  for (auto* sub : app.get_subcommands({})) sub->fallthrough();
  CLI11_PARSE(app, argc, argv);
  fendrix::cli::HidePasswordArgument(argc, argv);
  // With no source at all, environment is cleared, so the test below skips ReadPassword and the
  // password stays empty. A variable that is set but empty still goes through ReadPassword, which
  // reports no password, and dalvex exits with 2.
  if (secret.option.empty() && secret.file.empty() && secret.fd < 0 &&
      std::getenv(secret.environment) == nullptr)
    secret.environment = nullptr;  // no password at all: the operation reports it in its own words
  std::string why;
  std::optional<std::string> given;
  if (!secret.option.empty() || !secret.file.empty() || secret.fd >= 0 || secret.environment != nullptr) {
    given = fendrix::cli::ReadPassword(secret, why);
    if (!given) {
      std::cerr << "dalvex: " << why << "\n";
      return 2;
    }
  }
  password = given.value_or("");

  clsSTA sta;
  if (tempoMassimo > 0) sta.TempoMassimo(tempoMassimo);
  nlohmann::json result;
  // The setters may throw StaError; a rejected value ends the run with 2 before any operation.
  try {
    if (!username.empty()) sta.Username(username);
    // Empty values are skipped, so each setter is called only for a value that was given.
    if (!password.empty()) sta.Password(password);
    if (!protocolloAgenzia.empty()) sta.ProtocolloAgenzia(protocolloAgenzia);
    if (!protocolloDTT.empty()) sta.ProtocolloDTT(protocolloDTT);
  } catch (const fendrix::sta::StaError& e) {
    std::cerr << "errore: " << e.what() << "\n";
    return 2;
  }
  std::string lastError;
  // The handlers write to standard error with endl, so each event shows as it is raised.
  sta.OnCambioStato([](const std::string& s) { std::cerr << "CambioStato: " << s << std::endl; });
  sta.OnCompletato([] { std::cerr << "Completato" << std::endl; });
  // The last error text is kept for the "errore" field of the output.
  sta.OnErrore([&](const std::string& s) {
    lastError = s;
    std::cerr << "errore: " << s << std::endl;
  });

  // A signal asks the running operation to stop, from a thread of its own; a second one ends the
  // process at once (whatever the operation is doing).
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // The signals are blocked before the thread is created, so the thread inherits the mask and
  // sigwait receives them instead of the default action ending the process.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread([&sta, signals] {
    int sig = 0;
    // The first signal asks the operation to stop with annulla; the second exits at once with 128
    // plus the signal, 130 for SIGINT.
    for (int count = 0; sigwait(&signals, &sig) == 0;) {
      if (++count >= 2) ::_exit(128 + sig);
      sta.annulla();
    }
  }).detach();

  std::string operation;
  int32_t rc = 0;
  // Exactly one subcommand was parsed, so only one of these lines runs; the comma operator sets
  // the name and the result together.
  if (*connetti) operation = "connetti", rc = sta.connetti();
  if (*inviaXML) operation = "inviaXML", rc = sta.inviaXML(file);
  if (*validaPratica) operation = "validaPratica", rc = sta.validaPratica();
  if (*presentaPratica) operation = "presentaPratica", rc = sta.presentaPratica();
  if (*cancellaPratica) operation = "cancellaPratica", rc = sta.cancellaPratica();
  if (*vediDocumento) operation = "vediDocumento", rc = sta.vediDocumento(tipoDocumento);
  if (*ricercaPratica) operation = "ricercaPratica", rc = sta.ricercaPratica();
  if (*visualizzaErrore) operation = "visualizzaErrore", rc = sta.visualizzaErrore();

  // The document is written only after a successful answer; --out belongs to vediDocumento alone.
  if (rc == 0 && !out.empty()) {
    std::ofstream file(out, std::ios::binary);
    file << sta.DocumentoPDF();
    if (!file.flush()) {
      std::cerr << "dalvex: cannot write " << out << "\n";
      // 100 turns the run into a failure, so the exit status becomes 1 and the reason goes into
      // errore.
      rc = 100;
      lastError = "Impossibile scrivere " + out;
    }
  }
  nlohmann::json json = {{"operation", operation}, {"result", rc}, {"properties", Properties(sta)}};
  // errore holds the last OnErrore text or the write failure, and is empty when neither was set.
  if (rc != 0) json["errore"] = lastError;
  std::cout << json.dump() << std::endl;
  return rc == 0 ? 0 : 1;
}
