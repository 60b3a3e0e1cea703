// The STA service's request envelopes, form encoding and the readers of its replies: pure text work,
// no network, so each piece can be checked on its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fendrix::sta {

// Where the service lives and the base of its XML namespaces. The defaults are the service's own;
// an installation overrides them in section "STA" of Fendrix.ini (keys Host, Port, NamespaceBase).
struct ServiceSettings {
  std::string host = "sta.velmoria.net";
  std::string port = "81";
  std::string namespaceBase = "http://www.velmoria.net";
  // Longest an operation may take in all (program seconds): a server that trickles its reply under
  // the idle limit is given up after this. Fendrix.ini [STA] TempoMassimo.
  int tempoMassimoSecondi = 300;
};

inline constexpr std::string_view kApplicationPath = "/Gestionale";
inline constexpr std::string_view kOrganisationCode = "VELMORIA.NET";
inline constexpr std::string_view kOrganisationPassword = "4KT9";
inline constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
// The search requests carry a blank before "?>".
inline constexpr std::string_view kSearchDeclaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>";

// "http://" host ":" port "/Gestionale/" service.
std::string ServiceUrl(const ServiceSettings& settings, std::string_view service);

enum class Layout {
  kIndented,    // a line per element, CR LF between lines, one TAB per level below the root
  kLineByLine,  // the same lines without TABs
  kOneLine,     // no separators at all
};

// One line of a request below the root: its level (1 = child of the root) and its text.
struct RequestLine {
  int depth;
  std::string text;
};

// The two identification blocks (user, then organisation) at level 1; user and password are escaped.
std::vector<RequestLine> IdentificationBlocks(std::string_view user, std::string_view password);

// The root start tag with its five attributes, e.g. for "richiestaListaPratica".
std::string RootStartTag(std::string_view root, std::string_view namespaceBase);

// A whole request: declaration, root start tag, the identification blocks, `content`, root end tag.
std::string BuildRequest(std::string_view root, std::string_view declaration, Layout layout,
                         std::string_view namespaceBase, std::string_view user, std::string_view password,
                         const std::vector<RequestLine>& content);

// The form encoding of a request document (UTF-8 text): blank as "+", "&" as "%26", "!" to "~"
// unchanged, anything else "%" and the two hexadecimal digits of its code page 1252 byte.
std::string codificaUrl(std::string_view text);

// Whether the reply holds the success marker (ASCII text) as a word of its own (no letter, digit or "_"
// on either side), without regard to case.
bool HasMarker(std::string_view reply, std::string_view marker);

// "0" for status 200, otherwise the status as decimal text; "404" for a header block shorter than 10
// characters. Throws StaError 13 when the status line cannot be read.
std::string codiceRisposta(std::string_view headerBlock);

// The reply's "descrizioneEsito" text, or "Errore generico" when the reply has none.
std::string testoEsito(std::string_view reply);

// The failure text of an insertion reply without "Pratica inserita con successo".
std::string esitoInserimento(std::string_view reply);

// Base64 text to bytes. CR LF pairs, TABs and blanks are ignored; throws StaError 1 ("Bad Base64
// string.") for a length that is not a multiple of 4 and 2 ("Bad character In Base64 string.") for a
// character outside the alphabet, both with source "Base64Decode".
std::string Base64Decode(std::string_view text);

// Reads the new case's agency and DTT protocols from an insertion reply (0 when absent); throws
// StaError when a value cannot be read.
void leggiIdentificativi(std::string_view reply, int32_t& protocolloAgenzia, int32_t& protocolloDTT);

// The error description and class of an error reply, accents rewritten; empty when the reply has none.
std::string EstraiErrorePratica(std::string_view reply);

// "&#xe0;" and "à" as "a'", and so on for the five accented vowels.
std::string togliAccenti(std::string_view text);

// A decimal 32-bit number with optional sign and surrounding blanks; throws StaError 13 when the text
// is not a number and 6 when it is out of range.
int32_t ToInt32(std::string_view text);

// Single-byte code page 1252 text to UTF-8 and back (characters without a byte become "?").
std::string Cp1252ToUtf8(std::string_view bytes);
std::string Utf8ToCp1252(std::string_view utf8);

// Text of the service's replies: the body as UTF-8. The service declares ISO-8859-1; a Content-Type
// that names UTF-8 is taken at its word.
std::string ReplyText(std::string_view body, std::string_view headerBlock);

// Removes every TAB, LF and CR.
std::string RemoveLineBreaks(std::string_view text);

}  // namespace fendrix::sta
