// Error numbers of the telnet client's Error event (also listed in the README).
#pragma once

#include <cstdint>

namespace fendrix::platform {

inline constexpr std::int32_t kTelnetErrRefused = 11001;       // the host refused the connection
inline constexpr std::int32_t kTelnetErrHostNotFound = 11002;  // the name did not resolve
inline constexpr std::int32_t kTelnetErrReset = 11003;     // an open connection broke (reset, write failure)
inline constexpr std::int32_t kTelnetErrProtocol = 11004;  // the host's telnet stream was malformed
inline constexpr std::int32_t kTelnetErrConnectFailed =
    11005;  // any other connect failure, or no answer in 30 s
// Send while no connection is open: nothing was sent. The session ignores this one.
inline constexpr std::int32_t kTelnetErrNotOpen = 11103;
inline constexpr const char* kTelnetErrNotOpenText = "The connection is not open";

}  // namespace fendrix::platform
