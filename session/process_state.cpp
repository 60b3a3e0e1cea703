/*
 * Defines the single process-wide set of session state and result fields declared in the header:
 * the strings start empty, the counters and flags start at zero, and SessioneHost starts null.
 */
#include "session/process_state.h"

namespace fendrix {

clsTelnet* SessioneHost = nullptr;

std::string StatoSessione;
std::int32_t IndicatoreConnessione = 0;
std::int16_t FlagConnesso = 0;
std::string UltimoErrore;
std::string TestoSchermo;

std::string GL_ESITO;
std::string GL_STATUS;
std::string GL_BLOCCO;
std::string TipoPratica;
std::string CodicePrenotazione;
std::string CausaleDiRitorno;
std::string TargaDiRitorno;
std::string CFdiRitorno;
std::string CICdiRitorno;
std::string DomandaDiRitorno;
std::string CodiceImpresaDiRitorno;
std::string TelaioDiRitorno;
std::string BufferStampa;

}  // namespace fendrix
