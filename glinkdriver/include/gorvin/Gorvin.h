// Gorvin: the MCTC host work through an outside terminal emulator (program "gl.exe", automation
// interface GlinkApi). One object drives one emulator: it finds the emulator's installation through
// the registry, registers and configures it, starts it, logs the operator in by watching its screen
// and events, sends function codes, and keeps the result properties the caller reads. Everything
// runs on the caller's thread: waits let GLib's default main context run, which is how the
// emulator's events arrive (so call it from the thread that owns that context, with no other
// thread-default context pushed). Destroying the object ends the emulator it started.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#if defined(GORVIN_BUILDING_LIBRARY)
#define GORVIN_API __attribute__((visibility("default")))
#else
#define GORVIN_API
#endif

namespace fendrix::gorvin {

enum MyPrinterType : int { TypeWindowsGUI = 0, TypeWindowsText = 1, TypeFileText = 2, TypeGlAPI_Text = 3 };
enum glConfigType : int { glStampante = 20, glServer = 40, glPrintFilePath = 60, glTipoStampa = 80 };
enum glColor_Text : int {
  glBlack_a = 0,
  glBlue_a = 1,
  glGreen_a = 2,
  glCyan_a = 3,
  glRed_a = 4,
  glMagenta_a = 5,
  glYellow_a = 6,
  glWhite_a = 7
};
enum glColor_Background : int {
  glBlack_b = 0,
  glBlue_b = 16,
  glGreen_b = 32,
  glCyan_b = 48,
  glRed_b = 64,
  glMagenta_b = 80,
  glYellow_b = 96,
  glWhite_b = 112
};
enum MyStatoPratica : int { PraticaPrenotata = 0, PraticaStampata = 1 };
enum TipoFineGiornata : int {
  TargheProva = 1,
  CarteDiCircolazione = 2,
  Tagliandi = 3,
  CiclomotoriCdC = 4,
  CiclomotoriTag = 5
};
enum PStato : int { tutte = 0, EMESSA = 1, annullata = 2 };

// One event of the emulator: 1 started, 2 stopped, 3 connected, 4 disconnected, 6 turn lost,
// 7 turn back, 11 printout data (text), 99 line broken (number: the line's error number).
struct GlinkEvent {
  std::int32_t code = 0;
  std::int32_t number = 0;
  std::string text;
};

class GORVIN_API Gorvin {
 public:
  Gorvin();
  ~Gorvin();
  Gorvin(const Gorvin&) = delete;
  Gorvin& operator=(const Gorvin&) = delete;

  // Properties, readable and writable by the caller.
  std::string GL_REGPATH_FOUND() const;
  void GL_REGPATH_FOUND(const std::string& value);
  std::string GL_BLOCCO() const;
  void GL_BLOCCO(const std::string& value);
  std::int16_t GL_CONTEGGIO_SCHERMATE() const;
  void GL_CONTEGGIO_SCHERMATE(std::int16_t value);
  std::string GL_TERMINAL_TYPE_RESPONSE() const;
  void GL_TERMINAL_TYPE_RESPONSE(const std::string& value);
  std::string GL_STATO_CONNESSIONE() const;
  void GL_STATO_CONNESSIONE(const std::string& value);
  std::string GL_TV_TARGA() const;
  void GL_TV_TARGA(const std::string& value);
  std::string CausaleDiRitorno() const;
  void CausaleDiRitorno(const std::string& value);
  std::string DomandaDiRitorno() const;
  void DomandaDiRitorno(const std::string& value);
  std::string TargaDiRitorno() const;
  void TargaDiRitorno(const std::string& value);
  std::string CICdiRitorno() const;
  void CICdiRitorno(const std::string& value);
  std::string DATA_TO_PRINT() const;
  void DATA_TO_PRINT(const std::string& value);
  std::string GL_FINEGIORNATA_BUFFER() const;
  void GL_FINEGIORNATA_BUFFER(const std::string& value);
  std::int32_t GL_EVENT_ERR_N() const;
  void GL_EVENT_ERR_N(std::int32_t value);
  std::string GL_EVENT_ERR_DESC() const;
  void GL_EVENT_ERR_DESC(const std::string& value);
  std::string GL_STATUS() const;
  void GL_STATUS(const std::string& value);
  std::string GL_ESITO() const;
  void GL_ESITO(const std::string& value);
  std::string XML_ERRORE() const;
  void XML_ERRORE(const std::string& value);
  bool GL_DEBUG() const;
  void GL_DEBUG(bool value);
  std::string CodicePrenotazione() const;
  void CodicePrenotazione(const std::string& value);
  std::string TipoPratica() const;
  void TipoPratica(const std::string& value);

  // Installation, registration and configuration.
  std::string GL_RegServer(const std::string& GL_INSTALLATION_PATH);
  void ReConfigGlink(std::int32_t TipoStampa);
  std::int32_t ConfiguraGlink(glConfigType TipoParametro, const std::string& Valore);
  std::string PrelevaConfGlink(glConfigType TipoParametro);
  std::string CheckPrinterConfig();
  std::int16_t CambiaTipoStampa(std::int32_t TipoStampa);

  // Session and functions.
  std::int16_t GL_Init(const std::string& TCodiceAgenzia, const std::string& TMatricola,
                       const std::string& TPassword);
  std::int16_t Connessione(const std::string& TMatricola, const std::string& TPassword,
                           const std::string& TCodiceAgenzia, bool GLVisibile);
  std::int16_t ConnessioneManuale(const std::string& TMatricola, const std::string& TPassword);
  std::int16_t ControlloMatricola();
  std::int16_t SetFunction(const std::string& strCommand);
  std::int16_t StopGlink();
  void glapi_onGlinkEvent(const GlinkEvent& glevent);

  // Beyond the automation interface: what a caller or operator also wants to see.
  // Session state: 0 not connected, 1 logged in, 555 the host answered the login with a message.
  std::int16_t StatoSessione() const;
  // Process id of the running emulator this object started, 0 when none.
  int EmulatorePid() const;
  // Called after each emulator event has been handled (command lines show them).
  void OnGlinkEvent(std::function<void(const GlinkEvent&)> listener);
  // Display text of a print type code ("Stampa GUI", ...); empty for other codes.
  static std::string TestoTipoStampa(std::int32_t code);
  // Ends the running wait of any Gorvin object at its next pass (safe from a signal handler); waits
  // run normally again after ClearInterruption.
  static void RequestInterruption(int signal);
  static bool Interrupted();
  static void ClearInterruption();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace fendrix::gorvin
