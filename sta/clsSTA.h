// clsSTA: the client of the STA cooperative web service. Each operation builds one XML request, posts
// it to the service as a form field, waits for the reply while the event loop keeps running (so event
// handlers, timers and annulla() get their turn), checks the reply and fills the result properties.
// Progress and failures are reported through the three events, in the order: CambioStato for each step,
// then either Completato (result 0) or errore (result non-zero).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace fendrix::platform {
class HttpTransfer;
}

namespace fendrix::sta {

// Which document vediDocumento fetches.
enum tpDocumento : int { tpCDP = 0, tpCDR = 1, tpCDC = 2, tpTAG = 3 };

// A failure with its number, as the operations report it: 100 for the client's own checks, 1 and 2
// from Base64Decode, 13 (not a number) and 6 (out of range) from conversions.
class StaError : public std::runtime_error {
 public:
  StaError(int number, const std::string& description, std::string source = "Dalvex")
      : std::runtime_error(description), number_(number), source_(std::move(source)) {}
  int Number() const { return number_; }
  const std::string& Source() const { return source_; }

 private:
  int number_;
  std::string source_;
};

class clsSTA {
 public:
  clsSTA();
  // With a transfer of the caller's choice (tests).
  explicit clsSTA(std::unique_ptr<platform::HttpTransfer> transfer);
  ~clsSTA();
  clsSTA(const clsSTA&) = delete;
  clsSTA& operator=(const clsSTA&) = delete;

  // Properties. Setters of the two protocols take the decimal text and throw StaError (13 or 6) when it
  // is not a 32-bit number; Username and Password are stored without leading and trailing blanks.
  std::string Username() const;
  void Username(std::string_view value);
  std::string Password() const;
  void Password(std::string_view value);
  std::string ProtocolloAgenzia() const;
  void ProtocolloAgenzia(std::string_view value);
  std::string ProtocolloACI() const;
  std::string ProtocolloDTT() const;
  void ProtocolloDTT(std::string_view value);
  // The fetched document: the decoded bytes, unchanged.
  const std::string& DocumentoPDF() const;
  std::string TipoPratica() const;
  std::string Targa() const;
  std::string statoPratica() const;
  std::string DataLavorazione() const;
  std::string DataPresentazione() const;
  std::string ErrorePratica() const;

  // Events, raised on the thread that runs the operation.
  void OnCambioStato(std::function<void(const std::string& strStato)> handler);
  void OnCompletato(std::function<void()> handler);
  void OnErrore(std::function<void(const std::string& strErrore)> handler);

  // Operations: 0 on success, otherwise the failure's number.
  int32_t connetti();
  int32_t inviaXML(const std::string& parStrPathFile);
  int32_t validaPratica();
  int32_t presentaPratica();
  int32_t cancellaPratica();
  int32_t vediDocumento(int tipoDocumento);
  int32_t ricercaPratica();
  int32_t visualizzaErrore();

  // Longest an operation may take in all, in program seconds (beyond the service's own properties);
  // 0, the default, takes Fendrix.ini [STA] TempoMassimo, else 300.
  void TempoMassimo(int secondi);

  // Asks the running operation to stop; it then fails with "Operazione annullata". Returns at once.
  // Safe from an event handler, from a timer of the event loop and from any other thread.
  void annulla();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace fendrix::sta
