// Where the STA service is: the defaults, or section "STA" of Fendrix.ini in the product folder that
// the registry names (HKEY_LOCAL_MACHINE\SOFTWARE\Velmoria\Fendrix, value RootPath).
#pragma once

#include "sta/sta_protocol.h"

namespace fendrix::sta {

// Looked up at each operation (read again whenever either file changed), so a changed setting counts
// from the next request on.
ServiceSettings LoadServiceSettings();

}  // namespace fendrix::sta
