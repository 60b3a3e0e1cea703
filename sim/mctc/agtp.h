// AGTP: trial-plate authorisations. Screen "agtp" (code *GTP): the requested function decides:
// I books the case (answer, then the printout), A cancels, V shows it on screen "agtp-view",
// R with a plate reprints it, R without a plate prints the day's list.
#pragma once

#include <string>

#include "sim/mctc/case_store.h"
#include "sim/mctc/host_session.h"

namespace fendrix::mctc {

void RegisterAgtp(HostApplication& app);

// The printed authorisation (Latin-1, lines ending CR LF). Line 2 ends with the plate in its last 20
// columns; " CIC " and "(CIC) " are each followed by the CIC number.
std::string AgtpPrintout(const StoredCase& c, bool reprint);
// The day's list of AGTP cases for DDMMYYYY.
std::string AgtpList(const std::vector<const StoredCase*>& cases, const std::string& ddmmyyyy,
                     const std::string& operatorCode);

}  // namespace fendrix::mctc
