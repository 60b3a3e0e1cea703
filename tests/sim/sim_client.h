// Test helpers for the simulated host: the mctc-sim program started as a child process on port 0, and
// a scripted telnet client over a real socket that answers no options, takes the printer-controller
// data out of the stream (as a terminal with a printer does) and renders the rest with Vt220.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vt220.h"

namespace fendrix::testing {

using Clock = std::chrono::steady_clock;

class SimProcess {
 public:
  // Starts mctc-sim with `args` (plus --port 0) and FENDRIX_TIME_SCALE=`timeScale`; waits for the port.
  SimProcess(const std::vector<std::string>& args, double timeScale = 0.05);
  ~SimProcess();  // SIGTERM, then waits
  int Port() const { return port_; }
  pid_t Pid() const { return pid_; }
  // Sends SIGTERM and waits; the exit status (or -1).
  int Stop();
  static std::string Binary();
  static std::string SourceDir();

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

struct Chunk {
  Clock::time_point at;
  std::string bytes;
};

class SimClient {
 public:
  // `render` false keeps the screen model out of it (the raw bytes are still collected).
  explicit SimClient(int port, bool render = true);
  ~SimClient();

  void Send(const std::string& latin1);     // application bytes (IAC doubled)
  void SendWire(const std::string& bytes);  // telnet commands, as they stand
  // Reads for up to `ms` real milliseconds or until `done` holds; true when it held.
  bool WaitUntil(const std::function<bool()>& done, int ms = 5000);
  bool WaitForText(const std::string& text, int ms = 5000);
  bool WaitForPrintouts(size_t count, int ms = 5000);
  bool WaitForClose(int ms = 5000);
  // Reads whatever arrives for `ms` (for "nothing happens" checks).
  void Drain(int ms);

  std::string Screen() const;  // UTF-8, rows joined by '\n', trailing blanks kept
  std::string Row(int r) const;
  bool Closed() const { return closed_; }
  const std::vector<std::string>& Printouts() const { return printouts_; }
  bool PrintOpen() const { return inPrint_; }
  const std::vector<Chunk>& Chunks() const { return chunks_; }  // application bytes per read
  size_t BytesReceived() const { return total_; }
  const std::string& Wire() const { return wire_; }  // every byte off the socket, telnet commands included

 private:
  bool ReadOnce(int timeoutMs);
  void Feed(std::string data);

  int fd_ = -1;
  bool render_ = true;
  bool closed_ = false;
  platform::Vt220 vt_;
  std::string iacPending_;
  std::string printBuf_;
  std::string tail_;  // undecided bytes that may start a printer sequence
  bool inPrint_ = false;
  std::vector<std::string> printouts_;
  std::vector<Chunk> chunks_;
  size_t total_ = 0;
  std::string wire_;
};

// The host's answer line of the current screen, trimmed.
std::string Trimmed(const std::string& s);

// The AGTP keystrokes the agency software types for a case: field values padded to their widths, in
// the form's order, after "*GTP" (start position).
struct AgtpCase {
  std::string funzione = "I", matricola8 = "OPER0000", codiceFiscale = "RSSMRA80A01H501U", tipoVeicolo = "A",
              targa = "AB123CD", dataStampaTabulato = "12122026", cognome = "ROSSI", nome = "MARIO",
              sesso = "M", ragione = "", dataNascita = "01011980", provNascita = "RM", comuneNascita = "ROMA",
              statoEstero = "", provSede = "RM", comuneSede = "ROMA", toponimo = "VIA",
              indirizzo = "DEL CORSO", civico = "12", provSede2 = "", comuneSede2 = "", toponimo2 = "",
              indirizzo2 = "", civico2 = "", tipoEnte = "", forzatura = "N",
              riga1 = "AUTOVETTURA USO PROPRIO", dataRilascio = "12122026", riga2 = "", riga3 = "",
              dataCessazione = "";
  std::string Keystrokes() const;  // "\x05*GTP..." trimmed at the end, without CR
};

}  // namespace fendrix::testing
