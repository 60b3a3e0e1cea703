// Input files of the program (case documents, schemas, the registry export, INI files) are read only
// when they are regular files: a FIFO, a device or a folder named in their place is refused at once,
// never waited on, and a file over the caller's size limit is refused without being read whole.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace fendrix::files {

// Opens `path` for reading without blocking on a FIFO; -1 with a reason (Italian, naming the path)
// in `why` when it cannot be opened or is not a regular file. The descriptor is blocking again.
int OpenRegular(const std::string& path, std::string& why);

// The whole content of the regular file at `path`, at most `maxBytes`; empty with the reason in `why`
// otherwise (missing, not a regular file, too large, read error).
std::optional<std::string> ReadRegular(const std::string& path, std::size_t maxBytes, std::string& why);

}  // namespace fendrix::files
