// The state of one Gorvin object, shared by the files that implement its operations.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "glinkdriver/glink_api.h"
#include "gorvin/Gorvin.h"

namespace fendrix::gorvin {

// Session states.
inline constexpr std::int16_t kNonConnesso = 0;
inline constexpr std::int16_t kConnesso = 1;
inline constexpr std::int16_t kRispostaHost = 555;

struct Gorvin::Impl {
  Gorvin* owner = nullptr;

  // Properties.
  std::string GL_REGPATH_FOUND, GL_BLOCCO, GL_TERMINAL_TYPE_RESPONSE, GL_STATO_CONNESSIONE, GL_TV_TARGA;
  std::string CausaleDiRitorno, DomandaDiRitorno, TargaDiRitorno, CICdiRitorno, DATA_TO_PRINT;
  std::string GL_FINEGIORNATA_BUFFER, GL_EVENT_ERR_DESC, GL_STATUS, GL_ESITO, XML_ERRORE;
  std::string CodicePrenotazione, TipoPratica;
  std::int16_t GL_CONTEGGIO_SCHERMATE = 0;
  std::int32_t GL_EVENT_ERR_N = 0;
  bool GL_DEBUG = false;

  // Private state.
  std::string agenzia, matricola, password;
  std::int16_t inizializzato = 0;
  std::int16_t statoSessione = kNonConnesso;
  std::int16_t ultimoEvento = 0;
  std::string templateSessione;  // the session file as decimal byte values separated by ";"
  std::unique_ptr<GlinkApi> glapi;
  // Automation objects released while one of their own callbacks was running; dropped at the next
  // operation.
  std::vector<std::unique_ptr<GlinkApi>> rilasciati;
  std::vector<pid_t> emulatoriAvviati;  // every emulator process this object started
  std::function<void(const GlinkEvent&)> ascoltatore;

  // Session.
  std::int16_t Connetti(bool visibile);
  void NuovoGlapi();
  GlinkApi& Api();  // the current automation object; GlinkError when there is none
  void RilasciaGlapi();
  void EmulatoreScomparso(GlinkApi* api);
  std::string CampoFunzione();
  std::string RigheMessaggi();
  void TerminaEmulatore();

  // Configuration.
  void ScriviIniFendrix();
  bool InstallazioneTrovata() const;
  std::string IndirizzoHost() const;
};

// A wait of at most `passes` passes of `ms` (program time), each letting pending events run first;
// true as soon as done() holds. It also ends when the bound of the passes is past or an interruption
// is asked for.
bool Attendi(int passes, int ms, const std::function<bool()>& done);
// A pause of `passes` passes of `ms`, letting pending events run.
void Pausa(int passes, int ms);

// The folder of this library (where glVar.dat lives), with a trailing '/'.
std::string CartellaLibreria();

}  // namespace fendrix::gorvin
