// Text helpers shared by every layer. Texts are UTF-8; widths and positions count characters
// (code points), never bytes: on the host an "È" is one column.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fendrix::text {

// Leading and trailing blanks (spaces only) removed; a TAB is not blank.
std::string Trim(std::string_view s);

// Number of characters (code points) in a UTF-8 text.
std::size_t Length(std::string_view s);

// Character-based substrings, 0-based start, as the host counts columns.
std::string Mid(std::string_view s, std::size_t start, std::size_t count = std::string::npos);
std::string Left(std::string_view s, std::size_t count);
std::string Right(std::string_view s, std::size_t count);

// Upper/lower case with ASCII and Latin-1 letters folded (à -> À, ÿ stays).
std::string Upper(std::string_view s);
std::string Lower(std::string_view s);

// Case-insensitive search (ASCII and Latin-1 folding); byte offset of the first match or npos.
std::size_t FindNoCase(std::string_view haystack, std::string_view needle);
bool ContainsNoCase(std::string_view haystack, std::string_view needle);
bool EqualsNoCase(std::string_view a, std::string_view b);

// Every occurrence of `what` replaced by `with`; case-insensitive when asked.
std::string ReplaceAll(std::string_view s, std::string_view what, std::string_view with, bool noCase = false);

// "&", "<" and ">" as XML character entities, everything else unchanged (element text).
std::string EscapeXml(std::string_view s);

// Split at every occurrence of the separator (an empty trailing piece is kept).
std::vector<std::string> Split(std::string_view s, std::string_view separator);

// Latin-1 (the host's 8-bit code) <-> UTF-8. Characters with no Latin-1 form become '?'.
std::string Latin1ToUtf8(std::string_view latin1);
std::string Utf8ToLatin1(std::string_view utf8);

// Code page 1252 byte of one character, or -1 when it has none (used by the STA form encoding).
int Cp1252Byte(char32_t c);

// Decode UTF-8 into code points; invalid bytes are taken as Latin-1 so nothing is lost.
std::u32string ToCodePoints(std::string_view utf8);
std::string FromCodePoints(std::u32string_view cps);

}  // namespace fendrix::text
