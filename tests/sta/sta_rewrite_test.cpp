// The case document turned into the insertion request.
#include "sta/sta_rewrite.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "common/text.h"
#include "sta/clsSTA.h"
#include "sta/sta_protocol.h"

namespace fendrix::sta {
namespace {

// Builds the path from FENDRIX_SOURCE_DIR when it is set, else from the built-in default root, and
// reads the file as raw bytes. A file that cannot be opened records a non-fatal failure and yields
// an empty string, so the test goes on and fails later at its comparison.
std::string SourceFile(const std::string& relative) {
  const char* root = std::getenv("FENDRIX_SOURCE_DIR");
  std::ifstream in(std::string(root ? root : FENDRIX_SOURCE_DIR_DEFAULT) + "/" + relative, std::ios::binary);
  EXPECT_TRUE(in) << relative;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The table covers these cases: a date value that gains "T00:00:00.000", one that already has the
// time, an element whose name is not a date, a tag cut off before its ">", and an empty value.
// Only the first two cases change.
TEST(CompletaData, AddsTheTimeToDateValues) {
  struct Case {
    std::string line, result;
  } cases[] = {
      {"<DataNascita>1970-12-31</DataNascita>", "<DataNascita>1970-12-31T00:00:00.000</DataNascita>"},
      {"  <dataAtto tipo=\"x\">2005-03-01</dataAtto>",
       "  <dataAtto tipo=\"x\">2005-03-01T00:00:00.000</dataAtto>"},
      {"<Data>2005-03-01T00:00:00.000</Data>", "<Data>2005-03-01T00:00:00.000</Data>"},  // already there
      {"<Targa>2005-03-01</Targa>", "<Targa>2005-03-01</Targa>"},                        // not a date element
      {"<DataNascita", "<DataNascita"},                                                  // no ">" follows
      {"<DataNascita></DataNascita>", "<DataNascita></DataNascita>"},
  };
  // The input line is streamed with each failure, so a failing row names itself.
  for (const auto& c : cases) EXPECT_EQ(completaData(c.line), c.result) << c.line;

  // A date element opened but not closed on the same line must throw StaError number 5 instead of
  // returning a result. Reaching ADD_FAILURE means nothing was thrown.
  try {
    completaData("<DataNascita>1970-12-31");
    ADD_FAILURE() << "a date value not closed on its line";
  } catch (const StaError& e) {
    EXPECT_EQ(e.Number(), 5);
  }
}

// In this table most names gain "pr:" and a lowered first letter. Some names have their own
// mapping, such as Nota, IdPratica and IdentificativoPratica. ListaNote tags and comments vanish,
// while attributes, indentation and the text between tags, accented letters included, stay as
// written.
TEST(NormalizzaRiga, RenamesElementsAndLeavesTextAlone) {
  struct Case {
    std::string line, result;
  } cases[] = {
      {"<Targa>AB123CD</Targa>", "<pr:targa>AB123CD</pr:targa>"},
      {"<IdentificativoPratica>", "<stalib:identificativoPratica>"},
      {"<IdPratica>4711</IdPratica>", "<idPratica>4711</idPratica>"},
      {"<RpPresentazioneAutocertificazione>S</RpPresentazioneAutocertificazione>",
       "<pr:RPPresentazioneAutocertificazione>S</pr:RPPresentazioneAutocertificazione>"},
      {"<ProtocolloDttPresentazioneAutocertificazione>1</ProtocolloDttPresentazioneAutocertificazione>",
       "<pr:protocolloDTTPresentazioneAutocertificazione>1</"
       "pr:protocolloDTTPresentazioneAutocertificazione>"},
      {"<Nota>Veicolo d'epoca</Nota>", "<pr:noteAsteriscate>Veicolo d'epoca</pr:noteAsteriscate>"},
      {"<ListaNote>", ""},
      {"<ListaNote/>", ""},
      {"\t</ListaNote>", "\t"},  // indentation stays
      {"<!-- nota -->", ""},
      {"<A>x</A><!-- uno --><B>y</B><!-- due -->", "<pr:a>x</pr:a><pr:b>y</pr:b>"},
      {"<Comune>Forlì</Comune>", "<pr:comune>Forlì</pr:comune>"},
      {"<Èlemento>Àrea TEXT</Èlemento>", "<pr:èlemento>Àrea TEXT</pr:èlemento>"},
      {"<Soggetto Tipo=\"Acquirente\">", "<pr:soggetto Tipo=\"Acquirente\">"},
      // A comment left open on its line takes the rest of the line with it; "-->" before "<!" is text.
      {"<A>x</A><!-- aperto", "<pr:a>x</pr:a>"},
      {"--> <A>x</A><!-- c -->", "--> <pr:a>x</pr:a>"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalizzaRiga(c.line), c.result) << c.line;
}

// The example case document, rewritten, compared line by line with the request written by hand.
TEST(RichiestaInserimento, RewritesTheExampleCaseLineByLine) {
  // The head carries the base address, user and password, and the rewritten request must begin
  // with exactly these bytes.
  std::string head = InsertionHead("http://www.velmoria.net", "AGENZIA01", "Segreto1");
  std::string request = RichiestaInserimento(Cp1252ToUtf8(SourceFile("examples/sta/pratica.xml")), head);
  // rfind with position 0 can only match at the start, so this is a prefix test that does not
  // search further.
  ASSERT_EQ(request.rfind(head, 0), 0u);
  // Fixed closing lines that follow the rewritten case, joined by CRLF with no final line break.
  std::string tail =
      "<stalib:lavorazione>10</stalib:lavorazione>\r\n</pr:praticaConLavorazione>\r\n</"
      "richiestaInserimentoPratica>";
  ASSERT_TRUE(request.ends_with(tail));
  // The part between head and tail is split on CRLF, while the golden file is split on LF. This
  // way each line's content is compared whatever ending the golden file was saved with.
  auto got = text::Split(request.substr(head.size(), request.size() - head.size() - tail.size()), "\r\n");
  auto want = text::Split(SourceFile("tests/sta/golden/pratica.rewritten.txt"), "\n");
  // A differing line count stops the test here, before the loop indexes past the shorter list.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
}

TEST(RichiestaInserimento, HeadReplacesWhatCameBeforeTheCase) {
  // "&", "<" and ">" in the user and password must arrive as entities inside their elements, and
  // each element line must end with CRLF.
  std::string head = InsertionHead("http://b", "u&1", "p<2>");
  EXPECT_NE(head.find("<codiceUtente xmlns=\"\">u&amp;1</codiceUtente>\r\n"), std::string::npos);
  EXPECT_NE(head.find("<passwordUtente xmlns=\"\">p&lt;2&gt;</passwordUtente>\r\n"), std::string::npos);

  // The expected output shows that everything up to and including ListaSoggetti is gone, including
  // a line before the XML declaration and a Pratica start tag split over two lines. The given head
  // takes its place, the closing Pratica becomes pr:pratica, and the fixed tail follows.
  std::string doc =
      "<Prima>persa</Prima>\n<?xml version=\"1.0\"?>\n<Pratica\n xsi:x=\"Pratica.xsd\">\n<ListaSoggetti>\n"
      "<Targa>X</Targa>\n</Pratica>\n";
  EXPECT_EQ(
      RichiestaInserimento(doc, "HEAD\r\n"),
      "HEAD\r\n<pr:targa>X</pr:targa>\r\n</pr:pratica>\r\n<stalib:lavorazione>10</stalib:lavorazione>\r\n"
      "</pr:praticaConLavorazione>\r\n</richiestaInserimentoPratica>");

  // This document has no line carrying the ".xsd" schema attribute, unlike the one above, and must
  // throw StaError number 62.
  try {
    RichiestaInserimento("<?xml version=\"1.0\"?>\n<Pratica>\n<Targa>X</Targa>\n", "HEAD\r\n");
    ADD_FAILURE() << "a case without its schema line";
  } catch (const StaError& e) {
    EXPECT_EQ(e.Number(), 62);
  }
}

}  // namespace
}  // namespace fendrix::sta
