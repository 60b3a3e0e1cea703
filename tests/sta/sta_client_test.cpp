// clsSTA over a scripted transfer: events and their order, input checks, reply handling, annulla.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/event_loop.h"
#include "sta/clsSTA.h"
#include "tests/sta/fake_transfer.h"

namespace fendrix::sta {
namespace {

using testing::FakeExchange;
using testing::FakeTransfer;

// Each clsSTA operation runs against a FakeTransfer that shares x, so a test scripts the reply in
// x before a call and reads what was posted from x afterwards.
class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The URL checks in this file rely on this lookup failing.
    setenv("FENDRIX_REGISTRY", "/nonexistent/registry.reg", 1);  // the service's default address
    sta.Username("AGENZIA01");
    sta.Password("Segreto1");
    // The handlers append to events with a prefix per kind, so tests can compare the exact order
    // of steps, errors and completion.
    sta.OnCambioStato([this](const std::string& s) { events.push_back("CambioStato: " + s); });
    sta.OnCompletato([this] { events.push_back("Completato"); });
    sta.OnErrore([this](const std::string& s) { events.push_back("errore: " + s); });
  }
  // Both protocols are needed because several operations refuse to start without them.
  void SetCase() {
    sta.ProtocolloAgenzia("4711");
    sta.ProtocolloDTT("7000001");
  }
  // Builds a minimal reply whose codiceEsito is OK, with any extra elements placed before the
  // closing tag.
  static std::string Ok(const std::string& content = "") {
    return "<risposta>\r\n\t<codiceEsito xmlns=\"\">OK</codiceEsito>\r\n" + content + "</risposta>";
  }

  // x is declared before sta, so it is already built when sta's initializer hands it to the
  // FakeTransfer.
  std::shared_ptr<FakeExchange> x = std::make_shared<FakeExchange>();
  clsSTA sta{std::make_unique<FakeTransfer>(x)};
  std::vector<std::string> events;
};

TEST_F(ClientTest, ConnettiPostsToTheServiceAndRaisesItsSteps) {
  x->body = Ok();
  // Expects exactly one POST with the fixed header block, whose body is the form field XMLRequest
  // holding the URL-encoded XML declaration, with spaces as '+' and CRLF as %0D%0A.
  EXPECT_EQ(sta.connetti(), 0);
  EXPECT_EQ(events, (std::vector<std::string>{"CambioStato: Login STA cooperante in corso...",
                                              "CambioStato: Verifica risposta in corso...",
                                              "CambioStato: Login completata", "Completato"}));
  ASSERT_EQ(x->urls.size(), 1u);
  EXPECT_EQ(x->urls[0], "http://sta.velmoria.net:81/Gestionale/ListaPratica");
  EXPECT_EQ(
      x->headerBlock,
      "Accept-Language: it\r\nConnection: Keep-Alive\r\nContent-Type: application/x-www-form-urlencoded\r\n");
  // rfind from position 0 can match only at the start, so this checks a prefix.
  EXPECT_EQ(x->bodies[0].rfind("XMLRequest=<?xml+version=\"1.0\"+encoding=\"ISO-8859-1\"+?>%0D%0A", 0), 0u);
}

// Only "ok" standing alone as a word, in any case, counts as success. OKAY, OK_1, KO, an "ok"
// inside a word and an empty body all give 100, with the login error as the last event.
TEST_F(ClientTest, ConnettiAcceptsOkAsAWordOfItsOwnInAnyCase) {
  struct Case {
    std::string reply;
    int32_t result;
  } cases[] = {{"<a>ok</a>", 0},
               {"<a>Ok</a>", 0},
               {"esito: OK; fine", 0},
               {"<esito>KO</esito><msg>Token scaduto</msg>", 100},  // "ok" inside a word is no answer
               {"<token>x</token>", 100},
               {"<a>OKAY</a>", 100},
               {"<a>OK_1</a>", 100},
               {"<a>KO</a>", 100},
               {"", 100}};
  for (const auto& c : cases) {
    x->body = c.reply;
    events.clear();
    EXPECT_EQ(sta.connetti(), c.result) << c.reply;
    if (c.result != 0) {
      EXPECT_EQ(events.back(), "errore: Login e/o password errata");
    }
  }
}

// Each check must fail with 100 and exactly one error event, with no URL recorded, so validation
// comes before any step is raised or anything is posted. A blank username counts as missing.
TEST_F(ClientTest, InputChecksFailBeforeAnyStepOrTraffic) {
  std::filesystem::path missing = std::filesystem::temp_directory_path() / "sta-no-such-case.xml";
  struct Case {
    std::function<void(clsSTA&)> setup;
    std::function<int32_t(clsSTA&)> run;
    std::string text;
  } cases[] = {
      {[](clsSTA& s) { s.Username("  "); }, [](clsSTA& s) { return s.connetti(); }, "Username non inserita"},
      {[](clsSTA& s) { s.Password(""); }, [](clsSTA& s) { return s.connetti(); }, "Password non inserita"},
      {[](clsSTA& s) { s.ProtocolloDTT("5"); }, [](clsSTA& s) { return s.presentaPratica(); },
       "Protocollo agenzia non inserito"},
      {[](clsSTA& s) { s.ProtocolloAgenzia("5"); }, [](clsSTA& s) { return s.validaPratica(); },
       "Procollo DTT non inserito"},
      {[](clsSTA&) {}, [](clsSTA& s) { return s.ricercaPratica(); }, "Parametro di ricerca non inserito"},
      {[](clsSTA&) {}, [&](clsSTA& s) { return s.inviaXML(missing.string()); }, "File non esistente"},
  };
  for (const auto& c : cases) {
    // Copying a default FakeExchange into *x resets it, while the new FakeTransfer keeps sharing
    // the same object.
    FakeExchange fresh;
    *x = fresh;
    // A fresh clsSTA per case keeps one case's setup from carrying into the next; no OnCompletato
    // handler is set because none is expected.
    clsSTA s{std::make_unique<FakeTransfer>(x)};
    std::vector<std::string> seen;
    s.OnCambioStato([&](const std::string& t) { seen.push_back("CambioStato: " + t); });
    s.OnErrore([&](const std::string& t) { seen.push_back("errore: " + t); });
    s.Username("AGENZIA01");
    s.Password("Segreto1");
    c.setup(s);
    EXPECT_EQ(c.run(s), 100) << c.text;
    EXPECT_EQ(seen, std::vector<std::string>{"errore: " + c.text});
    EXPECT_TRUE(x->urls.empty()) << c.text;
  }
}

// An HTTP 500 gives 100 with its status in the text, and no headers gives the same with 404. A
// status that is not a number gives 13. None raises Completato despite the OK body.
TEST_F(ClientTest, ServerFailuresGiveTheirCode) {
  SetCase();
  struct Case {
    std::string headers;
    int32_t result;
    std::string text;
  } cases[] = {
      {"HTTP/1.1 500 Internal Server Error\r\n", 100, "Errore su server remoto (ErrorCode: 500)"},
      {"", 100, "Errore su server remoto (ErrorCode: 404)"},
      {"HTTP/1.1 2x0 OK\r\n", 13, "Tipo non corrispondente"},
  };
  for (const auto& c : cases) {
    x->headers = c.headers;
    x->body = Ok();
    events.clear();
    EXPECT_EQ(sta.validaPratica(), c.result) << c.headers;
    EXPECT_EQ(events.back(), "errore: " + c.text);
    EXPECT_EQ(std::count(events.begin(), events.end(), "Completato"), 0);
  }
}

TEST_F(ClientTest, AnnullaFromTheLoopStopsTheWaitAndTheNextOperationStartsClean) {
  SetCase();
  // With neverEnds set, StillExecuting stays true and pumps the event loop on each call, so the 30
  // ms timer fires inside the wait and cancels it.
  x->neverEnds = true;
  platform::AddTimer(30, [this] {
    sta.annulla();
    return false;
  });
  EXPECT_EQ(sta.validaPratica(), 100);
  EXPECT_EQ(events, (std::vector<std::string>{"CambioStato: Validazione pratica in corso...",
                                              "errore: Operazione annullata"}));
  // FakeTransfer sets cancelled only when Cancel runs while the transfer is still running.
  EXPECT_TRUE(x->cancelled);

  // The second call succeeding shows that the cancellation does not outlast the operation it
  // stopped.
  x->neverEnds = false;
  x->body = Ok();
  events.clear();
  EXPECT_EQ(sta.validaPratica(), 0);
  EXPECT_EQ(events.back(), "Completato");
}

// A handler that cancels at an operation's very first step is heard: the flag is cleared before that
// step is raised, connetti included, and the request is then never sent.
TEST_F(ClientTest, AnnullaFromTheHandlerOfTheFirstStep) {
  // Uses a real case document from the source tree, so inviaXML passes its file check and reaches
  // its first step.
  const std::string document =
      (std::filesystem::path(FENDRIX_SOURCE_DIR_DEFAULT) / "examples/sta/pratica.xml");
  const std::pair<const char*, std::function<int32_t()>> operations[] = {
      {"connetti", [&] { return sta.connetti(); }},
      {"inviaXML", [&] { return sta.inviaXML(document); }},
      {"validaPratica", [&] { return sta.validaPratica(); }},
      {"presentaPratica", [&] { return sta.presentaPratica(); }},
      {"cancellaPratica", [&] { return sta.cancellaPratica(); }},
      {"vediDocumento", [&] { return sta.vediDocumento(tpCDP); }},
      {"ricercaPratica", [&] { return sta.ricercaPratica(); }},
      {"visualizzaErrore", [&] { return sta.visualizzaErrore(); }},
  };
  x->body = Ok();
  bool first = true;
  // Replaces the fixture's handler: it cancels on the first step only and records every step.
  sta.OnCambioStato([&](const std::string& s) {
    events.push_back("CambioStato: " + s);
    if (first) sta.annulla();
    first = false;
  });
  // Each operation starts with events, the flag and the URL list reset. Each must end in 100 with
  // the cancellation error, nothing posted and no Completato.
  for (const auto& [name, operation] : operations) {
    SetCase();
    events.clear();
    first = true;
    x->urls.clear();
    EXPECT_EQ(operation(), 100) << name;
    EXPECT_TRUE(x->urls.empty()) << name << ": the request went out after all";
    EXPECT_EQ(events.back(), "errore: Operazione annullata") << name;
    EXPECT_EQ(std::count(events.begin(), events.end(), "Completato"), 0) << name;
  }
}

// The cancel comes from a second thread while visualizzaErrore waits on a transfer that never
// ends; joining first ensures annulla has returned before events is read.
TEST_F(ClientTest, AnnullaFromAnotherThread) {
  SetCase();
  x->neverEnds = true;
  std::thread canceller([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    sta.annulla();
  });
  EXPECT_EQ(sta.visualizzaErrore(), 100);
  canceller.join();
  EXPECT_EQ(events.back(), "errore: Operazione annullata");
}

TEST_F(ClientTest, LimitedModeReadsAtMostTwoChunks) {
  SetCase();
  // The OK marker starts after byte 1024, and FakeTransfer never returns bytes past maxBody, so a
  // reader capped at 1024 cannot see it.
  x->body = "<r>" + std::string(2000, ' ') + "<codiceEsito>OK</codiceEsito></r>";  // the marker past 1024
  EXPECT_EQ(sta.presentaPratica(), 100);
  EXPECT_EQ(x->maxBody, 1024u);
  // Capped mode reads at most two chunks, and the cut-off marker leads to the generic error.
  EXPECT_LE(x->chunksRead, 2);
  EXPECT_EQ(events.back(), "errore: Errore generico");

  // With agency "0", ricercaPratica reads the whole body past 2000 bytes and finds the marker.
  sta.ProtocolloAgenzia("0");
  events.clear();
  EXPECT_EQ(sta.ricercaPratica(), 0);  // the unlimited mode reads it all
}

TEST_F(ClientTest, VediDocumentoDecodesTheDocumentOfItsType) {
  SetCase();
  // The Aci text has CR and LF as character references inside its Base64; decoding ignores those
  // line breaks and gives "ACI_DOC". The DTT text decodes to the bytes 0x00 0xFF, which are kept
  // as they are.
  x->body =
      Ok("<documentoAci xmlns=\"\">QUNJ&#13;&#10;X0RPQw==</documentoAci><documentoDTT "
         "xmlns=\"\">AP8=</documentoDTT>");
  struct Case {
    int tipo;
    int32_t result;
    std::string document;
  } cases[] = {{tpCDP, 0, "ACI_DOC"},
               {tpCDR, 0, "ACI_DOC"},
               {tpCDC, 0, std::string("\x00\xff", 2)},
               {tpTAG, 0, std::string("\x00\xff", 2)},
               {4, 100, ""}};
  // tpCDP and tpCDR select the Aci document, and tpCDC and tpTAG select the DTT one. Type 4 is
  // refused with 100 and an empty document, but only after the POST, as the post count shows.
  for (const auto& c : cases) {
    std::size_t posts = x->bodies.size();
    events.clear();
    EXPECT_EQ(sta.vediDocumento(c.tipo), c.result) << c.tipo;
    EXPECT_EQ(x->bodies.size(), posts + 1) << "the exchange happens first";
    EXPECT_EQ(sta.DocumentoPDF(), c.document) << c.tipo;
  }
  EXPECT_EQ(events.back(), "errore: Errore sulla tipologia di documento");

  // An unclosed element fails parsing (100), a missing documentoAci gives 91, and a lone "A" is
  // Base64 of a bad length, error 1.
  x->body = Ok("<documentoAci>");  // does not parse
  EXPECT_EQ(sta.vediDocumento(tpCDP), 100);
  EXPECT_EQ(events.back(), "errore: Errore durante la lettura del file XML");
  x->body = Ok("<documentoDTT>A</documentoDTT>");
  EXPECT_EQ(sta.vediDocumento(tpCDP), 91);  // no documentoAci
  EXPECT_EQ(sta.vediDocumento(tpTAG), 1);   // Base64 of a bad length
}

TEST_F(ClientTest, RicercaPraticaKeepsTheLastListaPratica) {
  // Only the DTT protocol is set and the agency stays "0", which is why the request carries the
  // DTT pair only.
  sta.ProtocolloDTT("7000002");
  auto lista = [](const std::string& dtt, const std::string& aci, const std::string& ag,
                  const std::string& targa, const std::string& data) {
    return "<listaPratica><stalib:identificativoPratica xmlns:stalib=\"urn:s\"><idProtocolloDTT>" + dtt +
           "</idProtocolloDTT><protocolloAci>" + aci + "</protocolloAci><idPratica>" + ag +
           "</idPratica></stalib:identificativoPratica><tipoPratica>TP</tipoPratica><targa>" + targa +
           "</targa><statoPratica>0</statoPratica><dataLavorazione>" + data +
           "</dataLavorazione><dataPresentazione></dataPresentazione></listaPratica>";
  };
  // The results come from the last entry, except that protocolloAci "0" keeps the earlier "AC1".
  // statoPratica "0" reads as empty, and "2005-03-01T00:00:00" becomes "01/03/2005".
  x->body = Ok(lista("7000001", "AC1", "11", "AA111AA", "2004-01-02T08:00:00") +
               lista("7000002", "0", "12", "BB222BB", "2005-03-01T00:00:00"));
  ASSERT_EQ(sta.ricercaPratica(), 0);
  EXPECT_EQ(sta.ProtocolloDTT(), "7000002");
  EXPECT_EQ(sta.ProtocolloAgenzia(), "12");
  EXPECT_EQ(sta.ProtocolloACI(), "AC1");  // "0" says nothing: the earlier value stays
  EXPECT_EQ(sta.Targa(), "BB222BB");
  EXPECT_EQ(sta.TipoPratica(), "TP");
  EXPECT_EQ(sta.statoPratica(), "");
  EXPECT_EQ(sta.DataLavorazione(), "01/03/2005");
  EXPECT_EQ(sta.DataPresentazione(), "");

  // The request carries the DTT pair only.
  std::string sent = x->bodies.back();
  EXPECT_EQ(sent.find("protocolloAgenziaDa"), std::string::npos);
  // Spaces inside the URL-encoded envelope appear as '+'.
  EXPECT_NE(sent.find("<protocolloDTTDa+xmlns=\"\">7000002</protocolloDTTDa>"), std::string::npos);

  // A reply that does not parse changes nothing; one that parses empties the results first and keeps
  // what it read before the value it could not.
  struct Bad {
    std::string reply, targa, agenzia, aci;
  } bads[] = {
      {Ok("<listaPratica><targa>X</targa>"), "BB222BB", "12", "AC1"},
      {Ok(lista("12x", "A", "1", "T", "2005-03-01")), "", "0", ""},
      {Ok(lista("1", "A2", "3", "T", "2005")), "T", "3", "A2"},
  };
  // The unfinished listaPratica does not parse, so every value stays. "12x" fails as the DTT
  // number right after the results are emptied, so the agency reads "0" and the rest are empty.
  // "2005" fails as a date after targa, agency and Aci protocol were read, so those keep their new
  // values.
  for (const auto& bad : bads) {
    sta.ProtocolloDTT("7000002");
    x->body = bad.reply;
    EXPECT_EQ(sta.ricercaPratica(), 100) << bad.reply;
    EXPECT_EQ(events.back(), "errore: Errore durante la lettura della risposta");
    EXPECT_EQ(sta.Targa(), bad.targa) << bad.reply;
    EXPECT_EQ(sta.ProtocolloAgenzia(), bad.agenzia) << bad.reply;
    EXPECT_EQ(sta.ProtocolloACI(), bad.aci) << bad.reply;
    EXPECT_EQ(sta.TipoPratica(), bad.targa.empty() ? "" : "TP") << bad.reply;
    EXPECT_EQ(sta.DataLavorazione(), bad.targa == "BB222BB" ? "01/03/2005" : "") << bad.reply;
  }
}

TEST_F(ClientTest, ReplyLabelledUtf8IsReadAsSingleByteWhenItIsNot) {
  SetCase();
  x->headers = "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=UTF-8\r\n";
  // Forty 0xE0 bytes are not valid UTF-8 despite the label, so the reply is read as single bytes
  // and the description is still found.
  x->body = std::string(40, '\xe0') + "<descrizioneEsito>Pratica non trovata</descrizioneEsito>";
  EXPECT_EQ(sta.validaPratica(), 100);
  EXPECT_EQ(events.back(), "errore: Pratica non trovata");

  // Here the label is true: the UTF-8 "à" comes back as "a'".
  x->body = Ok("<descrizioneErrore xmlns=\"\">Identità errata</descrizioneErrore>");  // UTF-8 indeed
  ASSERT_EQ(sta.visualizzaErrore(), 0);
  EXPECT_EQ(sta.ErrorePratica(), "Identita' errata");
}

TEST_F(ClientTest, VisualizzaErroreReadsDescriptionAndClass) {
  SetCase();
  x->body =
      Ok("<descrizioneErrore xmlns=\"\">Identit&#xe0; non verificata</descrizioneErrore>"
         "<classe xmlns=\"\">E01</classe>");
  ASSERT_EQ(sta.visualizzaErrore(), 0);
  // Description and class are joined with two spaces and "Classe Errore: ", and the numeric
  // reference &#xe0; also becomes "a'".
  EXPECT_EQ(sta.ErrorePratica(), "Identita' non verificata  Classe Errore: E01");
  // A reply without a description empties ErrorePratica and still completes.
  x->body = Ok();
  ASSERT_EQ(sta.visualizzaErrore(), 0);
  EXPECT_EQ(sta.ErrorePratica(), "");
  EXPECT_EQ(events.back(), "Completato");
}

TEST_F(ClientTest, InviaXmlReadsTheNewProtocolsOrTheRefusal) {
  // The process id in the file name keeps concurrent runs from sharing the file.
  std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("sta-case-" + std::to_string(getpid()) + ".xml");
  std::ofstream(file)
      << "<?xml version=\"1.0\"?>\r\n<Pratica x=\"Pratica.xsd\">\r\n<Targa>X</Targa>\r\n</Pratica>\r\n";
  auto esito = [](const std::string& d) {
    return "<r><descrizioneEsito xmlns=\"\">" + d + "</descrizioneEsito></r>";
  };
  struct Case {
    std::string reply;
    int32_t result;
    std::string last;
  } cases[] = {
      {esito("Pratica inserita con successo") + "<idProtocolloDTT xmlns=\"\">7000009</idProtocolloDTT>"
                                                "<idPratica xmlns=\"\">55</idPratica>",
       0, "Completato"},
      {esito("Protocollo 55 in uso"), 100, "errore: Il Protocollo Pratica risulta già in uso"},
      {esito("Pratica inserita con successo") + "<idPratica>n/d</idPratica>", 100,
       "errore: Errore durante la lettura della risposta"},
  };
  // Success with both identifiers gives 0, and an "in uso" description maps to the protocol-in-use
  // text. A non-numeric idPratica fails the reply read even after a success description.
  for (const auto& c : cases) {
    x->body = c.reply;
    events.clear();
    EXPECT_EQ(sta.inviaXML(file.string()), c.result);
    EXPECT_EQ(events.back(), c.last);
  }
  // These checks refer to the last case, whose first two steps are reading and sending the file.
  EXPECT_EQ(events[0], "CambioStato: Lettura file XML in corso...");
  EXPECT_EQ(events[1], "CambioStato: Trasmissione file XML in corso...");
  EXPECT_EQ(x->urls.back(), "http://sta.velmoria.net:81/Gestionale/InserimentoPratica");
  std::filesystem::remove(file);
}

TEST_F(ClientTest, PropertiesKeepTheirValuesAndRefuseNonNumbers) {
  // Both protocols start as "0".
  EXPECT_EQ(sta.ProtocolloAgenzia(), "0");
  EXPECT_EQ(sta.ProtocolloDTT(), "0");
  // Only surrounding spaces are trimmed, so the tab before the final space stays.
  sta.Username("  utente con spazi \t ");
  EXPECT_EQ(sta.Username(), "utente con spazi \t");
  sta.ProtocolloDTT(" -12 ");
  EXPECT_EQ(sta.ProtocolloDTT(), "-12");
  struct Case {
    std::string text;
    int number;
  } cases[] = {{"12a", 13}, {"", 13}, {"AB", 13}, {"2147483648", 6}, {"-2147483649", 6}};
  // Non-numbers give StaError 13, and values outside int32 give 6 (2147483648 is one past the
  // maximum). A refused value leaves the previous "-12" in place.
  for (const auto& c : cases) {
    try {
      sta.ProtocolloDTT(c.text);
      ADD_FAILURE() << c.text;
    } catch (const StaError& e) {
      EXPECT_EQ(e.Number(), c.number) << c.text;
    }
  }
  EXPECT_EQ(sta.ProtocolloDTT(), "-12");
  sta.ProtocolloAgenzia("2147483647");
  EXPECT_EQ(sta.ProtocolloAgenzia(), "2147483647");
}

TEST_F(ClientTest, CredentialsAreEscapedInTheEnvelope) {
  // The password is first escaped as XML entities, then each entity's '&' is URL-encoded, so
  // "a&b<c>" becomes "a&amp;b&lt;c&gt;" and then "a%26amp;b%26lt;c%26gt;".
  sta.Password("a&b<c>");
  x->body = Ok();
  ASSERT_EQ(sta.connetti(), 0);
  EXPECT_NE(x->bodies[0].find("<passwordUtente+xmlns=\"\">a%26amp;b%26lt;c%26gt;</passwordUtente>"),
            std::string::npos);
}

}  // namespace
}  // namespace fendrix::sta
