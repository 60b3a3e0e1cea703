// "gl.exe /regserver": records the emulator's automation server in the registry file
// (FENDRIX_REGISTRY): the type library's win32 path and the class's LocalServer32, both the full path
// of the program.
#pragma once

#include <string>

namespace fendrix::glinksim {

// Appends the two keys (a later key of the export replaces an earlier one; nothing is appended when
// both already name this program). A missing file is created as a REGEDIT4 export; a UTF-16 export
// gets UTF-16 lines. False with the reason in `why`.
bool RegisterServer(const std::string& programPath, std::string& why);

}  // namespace fendrix::glinksim
