// `brisco run`: one session's work from the command line, in process. Connects with the operator's
// credentials, runs the operations asked for in their command-line order (submissions, PO89 cases
// through the PO89 driver alone, cancels, the
// password change, end-of-day lists, views, reprints, showing and closing the emulator window),
// disconnects, and prints one JSON object per operation on standard output.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace fendrix::brisco {

// One operation of the run and its arguments as given on the command line.
struct Operazione {
  enum Tipo {
    kSubmit,
    kPo89,
    kAnnulla,
    kCambiaPassword,
    kFineGiornata,
    kVisualizza,
    kRigenera,
    kMostra,
    kNascondi
  };
  Tipo tipo;
  std::vector<std::string> argomenti;  // submit, po89: FILE; annulla/visualizza/rigenera: TIPO PARAMETRO;
                                       // cambia-password: the new password; fine-giornata: TIPO,DAY[,...]
};

struct RunOptions {
  std::string matricola;
  std::string password;
  std::string agenzia;
  bool visibile = false;
  std::vector<Operazione> operazioni;  // in command-line order
  std::string xsd;                     // schema folder, passed as given (it ends with its separator)
  std::int16_t prenota = 0;
  bool noSend = false;
  // Registered vehicles to read back after the other operations (plate type and plate), and plates whose
  // status to read for the assignee's fiscal code `cf`.
  std::vector<std::string> registro;
  std::vector<std::string> statoTarga;
  std::string cf;
  // Case documents given straight to clsST63 / clsST64 (no facade), after the other operations.
  std::vector<std::string> st63;
  std::vector<std::string> st64;
  std::string trace;  // --trace FILE: the session trace for support ("" for none)
};

// Runs the session; the exit status: 0 when Connessione and every operation answered 0, 2 when the
// trace file asked for cannot be used (nothing is sent to the host then).
int Run(const RunOptions& options, std::ostream& out);

}  // namespace fendrix::brisco
