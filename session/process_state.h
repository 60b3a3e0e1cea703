// Process-wide state of the host session and the result fields of the last operation: one set per
// process, written by the session, the facade and the drivers, read by the caller through the facade.
#pragma once

#include <cstdint>
#include <string>

namespace fendrix {

class clsTelnet;

// The one host session of the process (owned by the facade object that created it).
extern clsTelnet* SessioneHost;

// Session state.
extern std::string StatoSessione;           // progress or failure text of the last connect/login
extern std::int32_t IndicatoreConnessione;  // 1 connected, 99 closed, +1 per data arrival, 0 after echo
extern std::int16_t FlagConnesso;           // 1 after a successful login
extern std::string UltimoErrore;            // last error of message reading
// UltimoErrore when a message read gave up with the host's screen showing but no message on it.
inline constexpr const char* kErroreTimeoutMessaggio = "Errore di timeout. Contattare Assistenza.";
extern std::string TestoSchermo;  // trimmed snapshot of the local screen

// Result fields of the last operation.
extern std::string GL_ESITO;
extern std::string GL_STATUS;
extern std::string GL_BLOCCO;
extern std::string TipoPratica;
extern std::string CodicePrenotazione;
extern std::string CausaleDiRitorno;
extern std::string TargaDiRitorno;
extern std::string CFdiRitorno;
extern std::string CICdiRitorno;
extern std::string DomandaDiRitorno;
extern std::string CodiceImpresaDiRitorno;
extern std::string TelaioDiRitorno;
extern std::string BufferStampa;

}  // namespace fendrix
