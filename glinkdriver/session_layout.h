// The emulator's binary session file ("GLWINC.<name>"): 3217 bytes. Text fields are a length byte
// followed by the characters and zero filling, unless said otherwise. Telling positions (0-based):
//
//   0..10      signature 250 0 1 1 4 1 1 "7804" (format 7.8, session file version 4)
//   12         rows of the screen (24)            13  columns of the screen (80)
//   14         terminal family (2 = VT220, 8-bit controls accepted)
//   1062       print file path, 13 characters zero-terminated ("c:\GLSTA.TXT")
//   1226..1245 the emulator's folder (length byte at 1226, text after it)
//   1535..1548 the host address (length byte at 1535, 13 characters after it)
//   1571..1575 "tsm8" (length 4 at 1571): the telnet session manager
//   1730..1745 terminal-type answer: length byte 5 at 1730, "VT220" at 1731, room up to 1745
//   2433       print type: 0 GUI printer, 1 standard printer, 2 text file, 3 automation data events
//   2435..2445 printer name, 11 characters
//   2469..2490 Windows printer specification (length 21 at 2469)
//   2750..2762 a second network address, 13 characters
//   3116       print file path again, zero-terminated
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fendrix::glink {

inline constexpr std::size_t kSessionFileSize = 3217;
inline constexpr std::size_t kRowsAt = 12;
inline constexpr std::size_t kColsAt = 13;
inline constexpr std::size_t kTerminalFamilyAt = 14;
inline constexpr std::size_t kPrintFileAt = 1062;
inline constexpr std::size_t kFolderAt = 1226;
inline constexpr std::size_t kHostAt = 1535;
inline constexpr std::size_t kHostRoom = 13;
inline constexpr std::size_t kSessionManagerAt = 1571;
inline constexpr std::size_t kTerminalTypeAt = 1730;  // the length byte; the text starts one further
inline constexpr std::size_t kTerminalTypeRoom = 15;  // 1731..1745
inline constexpr std::size_t kPrintTypeAt = 2433;
inline constexpr std::size_t kPrinterNameAt = 2435;
inline constexpr std::size_t kPrinterSpecAt = 2469;
inline constexpr std::size_t kSecondAddressAt = 2750;
inline constexpr std::size_t kPrintFileAgainAt = 3116;

inline constexpr unsigned char kSignature[] = {250, 0, 1, 1, 4, 1, 1, '7', '8', '0', '4'};

// The session the driver writes: a VT220 line to the MCTC host, printouts to a text file.
inline std::vector<std::uint8_t> DefaultSessionBytes() {
  std::vector<std::uint8_t> b(kSessionFileSize, 0);
  for (std::size_t i = 0; i < sizeof kSignature; ++i) b[i] = kSignature[i];
  b[kRowsAt] = 24;
  b[kColsAt] = 80;
  b[kTerminalFamilyAt] = 2;
  auto put = [&b](std::size_t at, const std::string& s) {
    for (std::size_t i = 0; i < s.size(); ++i) b[at + i] = static_cast<std::uint8_t>(s[i]);
  };
  auto counted = [&](std::size_t at, const std::string& s) {
    b[at] = static_cast<std::uint8_t>(s.size());
    put(at + 1, s);
  };
  put(kPrintFileAt, "c:\\GLSTA.TXT");
  counted(kFolderAt, "c:\\glink\\");
  counted(kHostAt, "mctc.velmoria");
  counted(kSessionManagerAt, "tsm8");
  counted(kTerminalTypeAt, "VT220");
  b[kPrintTypeAt] = 2;
  put(kPrinterNameAt, "Stampante01");
  counted(kPrinterSpecAt, "Stampante01,winspool,");
  put(kSecondAddressAt, "mctc.velmoria");
  put(kPrintFileAgainAt, "c:\\GLSTA.TXT");
  return b;
}

}  // namespace fendrix::glink
