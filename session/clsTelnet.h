// The one host session of the program: a telnet connection to the MCTC host with VT220 emulation,
// its login dialogue, screen reading and keystrokes, print capture and the outcome readers that judge
// a transmitted screen. The telnet and VT220 components live on the emulator window (frmViewTelnet);
// the session binds to them when it connects.
//
// Every wait is a loop of passes (platform::PumpFor), so host data, state changes and errors
// arrive in the middle of any wait and FENDRIX_TIME_SCALE scales every sleep.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/telnet_client.h"
#include "session/process_state.h"
#include "session/text_align.h"

namespace fendrix {

namespace platform {
class Vt220;
}  // namespace platform

class frmViewTelnet;
class FileCattura;

// Keystroke results.
inline constexpr std::int16_t kEseguito = 1;  // done
inline constexpr std::int16_t kFallito = 88;  // failed ("X")

class clsTelnet {
 public:
  using TelnetFactory = std::function<std::unique_ptr<platform::TelnetClient>()>;

  // Reads HostAddress and HostPort from the configuration. `telnet` is the component the emulator
  // window gets when the session first loads it (tests inject a fake); when empty, and for every
  // later load of the window, MakeTelnetClient() provides it.
  explicit clsTelnet(std::unique_ptr<platform::TelnetClient> telnet = nullptr);
  // Every window load takes its telnet component from `factory` (tests that close and reload).
  explicit clsTelnet(TelnetFactory factory);
  // Disconnects (StopGlink) and drops the references to the window's components.
  ~clsTelnet();
  clsTelnet(const clsTelnet&) = delete;
  clsTelnet& operator=(const clsTelnet&) = delete;

  // --- properties ---
  const std::string& Matricola() const { return matricola_; }
  void SetMatricola(const std::string& v) { matricola_ = v; }
  const std::string& Password() const { return password_; }
  void SetPassword(const std::string& v) { password_ = v; }
  const std::string& CodiceAgenzia() const { return codiceAgenzia_; }
  void SetCodiceAgenzia(const std::string& v) { codiceAgenzia_ = v; }
  // "True" or "False"; the setter takes those words (any case), anything else is False.
  std::string EmuVisibile() const;
  void SetEmuVisibile(const std::string& v);
  const std::string& HostAddress() const { return hostAddress_; }
  void SetHostAddress(const std::string& v) { hostAddress_ = v; }
  const std::string& HostPort() const { return hostPort_; }
  void SetHostPort(const std::string& v) { hostPort_ = v; }
  std::int16_t StampaInCorso() const { return stampaInCorso_; }
  void SetStampaInCorso(std::int16_t v) { stampaInCorso_ = v; }
  std::int16_t StampaTerminata() const { return stampaTerminata_; }
  void SetStampaTerminata(std::int16_t v) { stampaTerminata_ = v; }

  // --- connection ---
  // 0 logged in, 1 login refused, 2 no server within 10 s, 99 unexpected failure, 101 bad parameters
  // or no host configured; GL_STATUS holds the text.
  std::int16_t Connessione(std::string TMatricola, std::string TPassword, std::string TCodiceAgenzia,
                           bool GLVisibile);
  // 1 (GL_STATUS "Disconnesso OK" or "Non connesso"), 666 on failure.
  std::int16_t StopGlink();

  // --- screen access and keystrokes (1 done, 88 failed) ---
  std::int16_t SetFunction(const std::string& strCommand);
  std::int16_t InviaStringa(const std::string& parStrStringa, bool parBlnFSend, bool& parBlnAtStartPosition,
                            std::string& strParametroRicerca, const std::string& strFunzione,
                            int& DuringConnection, const std::string& strAcquisizione, bool blnNoTransmit);
  // Blanks row 24 of the local screen and transmits (Enter) the host screen.
  void glTRANSMIT();
  // The host's message line (FEsito 1 reads it, waiting up to about 10 s); also sets
  // CodicePrenotazione from a booking message and UltimoErrore on a time-out.
  std::string GetMessage(std::int16_t FEsito, const std::string& TipoParametro);

  // --- print capture ---
  // Waits for the running print to end (up to 130 s, then again up to 130 s for a print to finish);
  // false with GL_ESITO "Timeout di stampa" or "Errore su buffer stampa".
  bool FineStampa();

  // --- emulator window ---
  void MostraEmulatore();    // show, not modal (loads the window when needed)
  void NascondiEmulatore();  // hide; the connection stays
  void ChiudiEmulatore();    // unload the window; its components go with it, so the connection ends
  bool EmulatoreCaricato() const;
  // Writes the current screen text to `fileName` (replaced, Latin-1); a blank name writes nothing.
  // Failures show "[n] description" in a "Errore di sistema" box; returns whether a file was written.
  bool EsportaSchermata(const std::string& fileName);

  // --- helpers of the session, public for the drivers' tests and the facade ---
  // Waits for `text` on the screen (case-insensitive), up to timeoutMs in 50 ms passes.
  bool AttendiTesto(const std::string& text, int timeoutMs);
  // Booking code out of a host message into CodicePrenotazione.
  void EstraiCodice(const std::string& message);
  // The outcome readers InviaStringa picks by function code.
  std::int16_t EsitoPR67(const std::string& strAcquisizione);
  std::int16_t EsitoPO89();
  std::int16_t EsitoST00(const std::string& strAcquisizione);
  std::int16_t EsitoST50(const std::string& strAcquisizione);
  std::int16_t EsitoAIMV(const std::string& strAcquisizione);
  std::int16_t EsitoST20();
  std::int16_t EsitoST20Bis();

  // The component events (bound to the telnet component while connected).
  void glTelnet_State();
  void glTelnet_Receive();
  void glTelnet_Error(std::int32_t Number, const std::string& Description);
  // Print capture and screen update of one chunk of host bytes (Latin-1), as on data arrival.
  void ElaboraDatiRicevuti(const std::string& arrivo);

  // The bound components (null before the first connection or after the window closed).
  platform::TelnetClient* Telnet() const { return glTelnet_; }
  platform::Vt220* Terminale() const { return vt_; }
  // The component's current screen text (24 rows each + CR LF), "" when no window is loaded.
  std::string ScreenText() const;

  // Cap on the captured print (bytes); beyond it the rest of an endless print is not kept.
  static constexpr std::size_t kMaxStampa = 4 * 1024 * 1024;

 private:
  std::int16_t ApriConnessione(bool GLVisibile);
  std::int16_t EseguiLogin(const std::string& matricola, const std::string& password, int timeoutMs);
  void LeggiConfigurazione();
  frmViewTelnet& CaricaVista();
  void Associa(frmViewTelnet& view);
  void Rilascia();
  void Scollega();
  // Sends text to the host; a password shows masked in the trace after `visiblePrefix` characters.
  void Send(const std::string& text, bool password = false, std::size_t visiblePrefix = 0);
  // Sends what InviaStringa types, with the passwords of the password-change screen kept out of the trace.
  void InviaDigitato(const std::string& typed, const std::string& strFunzione);
  int PollLabel(const std::string& label, bool rowFirst, std::string& msg);
  void AccodaCattura(std::string_view data);
  // TestoSchermo := the screen text, trimmed.
  void AggiornaTestoSchermo();
  void ChiudiCattura(std::size_t fine);

  TelnetFactory factory_;
  std::unique_ptr<platform::TelnetClient> injected_;
  frmViewTelnet* vista_ = nullptr;
  platform::TelnetClient* glTelnet_ = nullptr;
  platform::Vt220* vt_ = nullptr;

  std::string matricola_;
  std::string password_;
  std::string codiceAgenzia_;
  bool emuVisibile_ = false;
  std::string hostAddress_;
  std::string hostPort_;
  std::string connHost_;
  std::int16_t connPort_ = 0;
  std::int16_t stampaInCorso_ = 0;
  std::int16_t stampaTerminata_ = 0;

  bool serverRaggiunto_ = false;
  std::string funzioneScelta_;  // the host function last entered with SetFunction  // a connected state was
                                // reported since the last connect
  // The running print: the host's bytes from the chunk that started it (Latin-1, at most
  // kMaxStampa kept), where its text starts, how many bytes arrived in all, and the last bytes seen
  // (an end sequence may be split across chunks).
  std::string rawStampa_;
  std::size_t inizioTesto_ = 0;
  std::size_t totaleStampa_ = 0;
  std::string codaStampa_;
  std::string codaFuori_;  // the last bytes outside a print (its start may be split)
  std::unique_ptr<FileCattura> file_;
};

}  // namespace fendrix
