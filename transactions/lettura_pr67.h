// Reading a registration case (PR67, PR89) back from the host's view screens into one text of values:
// the main screen the facade brought up, then the licence screen ("VV12"), the descriptive screen
// ("VV13", for a new registration only) and one screen per co-owner ("VV16"), each value trimmed and
// followed by "#", each screen's values ended by CR LF, each co-owner's block by "@@COMPR@@".
#pragma once

#include <cstdint>
#include <string>

#include "transactions/operazioni_sessione.h"

namespace fendrix {

// 0 when every screen was read; 1 after the first error (a function the host refused, a screen that
// did not come, a value without the part it should have), with what was read so far in strSchermata.
// parametro is the case number the main screen was brought up with.
std::int16_t EstraiDatiPR67(OperazioniSessione& sessione, std::string& strSchermata,
                            const std::string& parametro);
std::int16_t EstraiDatiPR89(OperazioniSessione& sessione, std::string& strSchermata,
                            const std::string& parametro);

}  // namespace fendrix
