// The clean-up of a captured printout that the caller gets back.
#pragma once

#include <string>

namespace fendrix {

// Every line of `stampa` (split at CR LF) followed by CR LF, except that the lines U-4, U-3 and U-2
// (U the last) are dropped when they hold nothing but blanks: the gap the host leaves before its
// closing line.
std::string PulisciStampa(const std::string& stampa);

// Why the printout awaited by FineStampa did not come, from what the capture left in GL_ESITO: a blank
// printout ("Errore su buffer stampa") or none in time ("Timeout di stampa").
std::string MotivoStampaMancata();

}  // namespace fendrix
