// Form encoding, status line, reply texts and Base64 of the STA client.
#include "sta/sta_protocol.h"

#include <gtest/gtest.h>

#include "sta/clsSTA.h"

namespace fendrix::sta {
namespace {

// Spaces become '+', while '&' and control characters become uppercase %XX. Other text is mapped
// to code page 1252 before its high bytes are escaped, so "à" is byte E0 and is sent as %E0.
TEST(CodificaUrl, EncodesCharacterByCharacter) {
  struct Case {
    std::string text, sent;
  } cases[] = {
      {"a b", "a+b"},
      {"A&B", "A%26B"},
      {"1+1=2 100% ?#<>\"'", "1+1=2+100%+?#<>\"'"},  // "+" and "%" go unchanged
      {"\r\n\t", "%0D%0A%09"},
      {"città è", "citt%E0+%E8"},
      {"€ “x”", "%80+%93x%94"},  // the code page 1252 bytes
      {"\x7f", "%7F"},
      {"日", "%3F"},  // no byte in the code page: sent as "?"
  };
  for (const auto& c : cases) EXPECT_EQ(codificaUrl(c.text), c.sent) << c.text;
  // Every byte of a case document goes out as it was read, the code page's undefined ones included.
  std::string bytes;
  // Each high byte, turned into text by Cp1252ToUtf8, must come out of the encoder as its own
  // escape, and the round trip must return the same 128 bytes.
  for (int b = 0x80; b <= 0xFF; ++b) bytes += static_cast<char>(b);
  std::string sent = codificaUrl(Cp1252ToUtf8(bytes));
  for (int b = 0x80; b <= 0xFF; ++b) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // b >> 4 and b & 0xF pick the two hex digits, so 0xE0 is looked up as "%E0".
    EXPECT_NE(sent.find({'%', kHex[b >> 4], kHex[b & 0xF]}), std::string::npos) << b;
  }
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(bytes)), bytes);
}

// Status 200 reads as "0" and other statuses as their own digits, while no reply or fewer than 10
// characters reads as "404". A status line without CRLF, with a non-numeric code or without the
// space throws StaError 13.
TEST(CodiceRisposta, ReadsTheStatusLine) {
  struct Case {
    std::string headers, code;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n", "0"},
      {"HTTP/1.1 500 Internal Server Error\r\n", "500"},
      {"HTTP/1.0 404 Not Found\r\n", "404"},
      {"", "404"},           // no reply at all
      {"HTTP/1.1 ", "404"},  // shorter than 10 characters
  };
  for (const auto& c : cases) EXPECT_EQ(codiceRisposta(c.headers), c.code) << c.headers;

  for (std::string unreadable :
       {"HTTP/1.1 200 OK without a line end", "HTTP/1.1 abc OK\r\n", "HTTP/1.1OK\r\n"}) {
    try {
      codiceRisposta(unreadable);
      ADD_FAILURE() << unreadable;
    } catch (const StaError& e) {
      EXPECT_EQ(e.Number(), 13) << unreadable;
    }
  }
}

// The tag name matches in any case. A reply without a description gives "Errore generico", and an
// unclosed one gives the invalid-call text.
TEST(TestoEsito, ExtractsTheDescription) {
  struct Case {
    std::string reply, text;
  } cases[] = {
      {"<esito><DESCRIZIONEESITO xmlns=\"\">Pratica non trovata</descrizioneEsito></esito>",
       "Pratica non trovata"},
      {"<codiceEsito>KO</codiceEsito>", "Errore generico"},
      {"<descrizioneEsito>senza fine", "Chiamata di routine o argomento non valido"},
  };
  for (const auto& c : cases) EXPECT_EQ(testoEsito(c.reply), c.text) << c.reply;
}

// Descriptions are classified by content in any case. A reply without a description gives the send
// error, and an unclosed one gives the empty string.
TEST(EsitoInserimento, ClassifiesTheDescription) {
  auto reply = [](const std::string& d) {
    return "<r><descrizioneEsito xmlns=\"\">" + d + "</descrizioneEsito></r>";
  };
  struct Case {
    std::string reply, text;
  } cases[] = {
      {reply("Protocollo 12 IN USO"), "Il Protocollo Pratica risulta già in uso"},
      {reply("Le richieste non rientrano nell'orario di servizio"),
       "Inserimento XML fuori orario consentito"},
      {reply("inserimento fallito: dati mancanti"), "Inserimento Fallito"},
      {reply("Campo targa errato"), "Errore sul tracciato XML"},
      {"<r><codiceEsito>KO</codiceEsito></r>", "Errore su invio File XML"},
      {"<r><descrizioneEsito>non chiusa", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(esitoInserimento(c.reply), c.text) << c.reply;
}

// CRLF pairs, tabs and spaces are skipped, so "TW\r\nFu\tTW E=" decodes as "TWFuTWE=".
TEST(Base64Decode, DecodesAndIgnoresLineBreaksTabsAndBlanks) {
  struct Case {
    std::string text, bytes;
  } cases[] = {
      {"TWFu", "Man"},
      {"TWE=", "Ma"},
      {"TQ==", "M"},
      {"TW\r\nFu\tTW E=", "ManMa"},
      {"AP8A", std::string("\x00\xff\x00", 3)},  // bytes kept as they are
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.text;
}

// Only CRLF pairs, tabs and blanks are dropped, and the length is checked before the characters.
// "TWFu\nTWFu" keeps its LF and is 9 long, giving error 1. "TWFu\nTWF" is 8 long, so its LF fails
// as a bad character, giving error 2.
TEST(Base64Decode, RejectsBadInputWithItsNumber) {
  struct Case {
    std::string text;
    int number;
    std::string description;
  } cases[] = {
      {"TWF", 1, "Bad Base64 string."},
      {"TWFu\nTWFu", 1, "Bad Base64 string."},  // a lone LF is kept: 9 characters
      {"TWFu\nTWF", 2, "Bad character In Base64 string."},
      {"TW\rFuTWF", 2, "Bad character In Base64 string."},
      {"TW-u", 2, "Bad character In Base64 string."},
      {"TWàu", 2, "Bad character In Base64 string."},
  };
  for (const auto& c : cases) {
    try {
      Base64Decode(c.text);
      ADD_FAILURE() << c.text;
    } catch (const StaError& e) {
      EXPECT_EQ(e.Number(), c.number) << c.text;
      EXPECT_EQ(e.what(), c.description) << c.text;
      EXPECT_EQ(e.Source(), "Base64Decode");
    }
  }
}

// Description and class are joined by two spaces and "Classe Errore: ". Accented vowels become the
// plain vowel plus an apostrophe, except "é", which stays.
TEST(EstraiErrorePratica, TakesDescriptionAndClass) {
  struct Case {
    std::string reply, error;
  } cases[] = {
      {"<e><descrizioneErrore xmlns=\"\">Targa assente: identit&#xe0; non verificata</descrizioneErrore>"
       "<classe xmlns=\"\">E01</classe></e>",
       "Targa assente: identita' non verificata  Classe Errore: E01"},
      {"<descrizioneErrore xmlns=\"\">Perché è così, però ù</descrizioneErrore>",
       "Perché e' cosi', pero' u'"},
      {"<esito>OK</esito>", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(EstraiErrorePratica(c.reply), c.error) << c.reply;
}

// Both tag names match in any case, and a reply without them sets both values to 0. A non-numeric,
// unclosed or malformed idPratica throws with the reply-reading text.
TEST(LeggiIdentificativi, ReadsBothProtocolsOrFails) {
  int32_t agenzia = -1, dtt = -1;
  leggiIdentificativi(
      "<idProtocolloDTT xmlns=\"\">7000001</idProtocolloDTT><IDPRATICA xmlns=\"\">4711</IDPRATICA>", agenzia,
      dtt);
  EXPECT_EQ(agenzia, 4711);
  EXPECT_EQ(dtt, 7000001);
  leggiIdentificativi("<esito>OK</esito>", agenzia, dtt);
  EXPECT_EQ(agenzia, 0);
  EXPECT_EQ(dtt, 0);
  for (std::string bad : {"<idPratica>X12</idPratica>", "<idPratica>12", "<idPratica 12"}) {
    try {
      leggiIdentificativi(bad, agenzia, dtt);
      ADD_FAILURE() << bad;
    } catch (const StaError& e) {
      EXPECT_STREQ(e.what(), "Errore durante la lettura della risposta") << bad;
    }
  }
}

}  // namespace
}  // namespace fendrix::sta
