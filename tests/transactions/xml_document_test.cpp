// Case-document loading over libxml2 against the real AGTP schema: texts, field widths from the three
// declaration forms, and refusal of hostile or broken input with a clear reason.
#include "platform/xml_document.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "common/text.h"
#include "tests/transactions/percorsi.h"

namespace fs = std::filesystem;
using fendrix::platform::XmlDocument;
using fendrix::platform::XmlSchema;

namespace {

using fendrix::test::Source;

// Resolved once through Source when the program starts, and shared by every test that loads
// against the real schema rather than one written into a temporary folder.
const std::string kSchema = Source("examples/schemas/AGTP.xsd");

// Each instance makes its own folder with mkdtemp, and the destructor removes the whole tree, so
// files are cleaned up even when an ASSERT leaves the test early.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/fendrix-xml-XXXXXX";
    path_ = ::mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path_); }
  // The ofstream is a temporary that is flushed and closed at the end of the statement, so the
  // file is complete on disk when the path is returned. Writing a name again replaces its content,
  // which the schema-change test relies on.
  std::string Write(const std::string& name, const std::string& content) const {
    std::string p = path_ + "/" + name;
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Text(tag, n) picks the n-th occurrence in document order, counting from 0, with the first as the
// default. An element that is present but empty gives "", while an absent tag or an occurrence
// past the last one gives no value.
TEST(XmlDocumentTest, ReadsTextsByTagAndOccurrence) {
  XmlDocument doc;
  ASSERT_TRUE(doc.Load(Source("examples/agtp/ente_sede_secondaria.xml"), kSchema)) << doc.Error();
  EXPECT_EQ(doc.Text("CognomeDenominazione"), "AUTOTRASPORTI VERDI S.R.L.");
  EXPECT_EQ(doc.Text("Toponimo", 0), "VIALE");
  EXPECT_EQ(doc.Text("Toponimo", 1), "VIA");
  EXPECT_EQ(doc.Text("NumeroCivico", 1), "7");
  EXPECT_EQ(doc.Text("Nome"), "");
  EXPECT_FALSE(doc.Text("Toponimo", 2).has_value());
  EXPECT_FALSE(doc.Text("Pratica").has_value()) << "the document element itself is not below itself";
  EXPECT_FALSE(doc.Text("Inesistente").has_value());
}

// Widths are looked up by tag name alone. Complex types and unknown names give no width, not 0.
TEST(XmlDocumentTest, WidthsComeFromEveryDeclarationForm) {
  std::string error;
  auto schema = XmlSchema::Load(kSchema, error);
  ASSERT_TRUE(schema) << error;
  const struct {
    const char* tag;
    std::optional<int> width;
  } cases[] = {
      {"CodiceFiscale", 16},      // anonymous simple type
      {"DataNascita", 8},         // named type
      {"DataCessazione", 8},      // named type, last field
      {"Toponimo", 5},            // global element reached by ref
      {"Indirizzo", 34},          // global element reached by ref
      {"NumeroCivico", 6},        //
      {"Pratica", std::nullopt},  // complex type: no width
      {"SedePrimaria", std::nullopt},
      {"Inesistente", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(schema->MaxLength(c.tag), c.width) << c.tag;
}

// Base's maxLength is written with spaces around the digits and must still read as 7. Derived adds
// only a pattern, so A gets its width by following the restriction chain back to Base. B's
// restriction has no base attribute and nests its own simpleType. C has no facet. G is declared
// both globally (3) and locally (9), and the global one wins. Huge has a value too large for an
// int and gives no width.
TEST(XmlDocumentTest, WidthFollowsRestrictionChainsAndPrefersGlobalDeclaration) {
  TempDir dir;
  std::string xsd = dir.Write("T.xsd", R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:simpleType name="Base"><xs:restriction base="xs:string"><xs:maxLength value=" 7 "/></xs:restriction></xs:simpleType>
  <xs:simpleType name="Derived"><xs:restriction base="Base"><xs:pattern value="[A-Z]*"/></xs:restriction></xs:simpleType>
  <xs:element name="G"><xs:simpleType><xs:restriction base="xs:string"><xs:maxLength value="3"/></xs:restriction></xs:simpleType></xs:element>
  <xs:element name="Root">
    <xs:complexType><xs:sequence>
      <xs:element name="A" type="Derived"/>
      <xs:element name="B"><xs:simpleType><xs:restriction><xs:simpleType><xs:restriction base="xs:string"><xs:maxLength value="4"/></xs:restriction></xs:simpleType></xs:restriction></xs:simpleType></xs:element>
      <xs:element name="C" type="xs:string"/>
      <xs:element name="G"><xs:simpleType><xs:restriction base="xs:string"><xs:maxLength value="9"/></xs:restriction></xs:simpleType></xs:element>
      <xs:element name="Huge"><xs:simpleType><xs:restriction base="xs:string"><xs:maxLength value="99999999999"/></xs:restriction></xs:simpleType></xs:element>
    </xs:sequence></xs:complexType>
  </xs:element>
</xs:schema>)");
  std::string error;
  auto schema = XmlSchema::Load(xsd, error);
  ASSERT_TRUE(schema) << error;
  EXPECT_EQ(schema->MaxLength("A"), 7);
  EXPECT_EQ(schema->MaxLength("B"), 4);
  EXPECT_EQ(schema->MaxLength("C"), std::nullopt);
  EXPECT_EQ(schema->MaxLength("G"), 3);
  EXPECT_EQ(schema->MaxLength("Huge"), std::nullopt);
}

// Elements of one name declared apart under different parents: each occurrence gets the width of the
// declaration that governs it, through local types, named complex types, refs, groups, choices and
// extensions; where the path cannot be followed (a wildcard), the width declared for the name.
// A compiled schema is used again only for the same bytes: a schema file changed between two cases,
// or a file it includes, is compiled anew.
TEST(XmlDocumentTest, ASchemaChangedOnDiskIsCompiledAgain) {
  TempDir dir;
  // Root carries the width directly in its own restriction.
  auto schemaOf = [](int width) {
    return R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="Root"><xs:simpleType><xs:restriction base="xs:string"><xs:maxLength value=")" +
           std::to_string(width) + R"("/></xs:restriction></xs:simpleType></xs:element>
</xs:schema>)";
  };
  // The width sits on a named type in a separate file, and including.xsd reaches it only through
  // xs:include.
  auto partOf = [](int width) {
    return R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:simpleType name="Campo"><xs:restriction base="xs:string"><xs:maxLength value=")" +
           std::to_string(width) + R"("/></xs:restriction></xs:simpleType>
</xs:schema>)";
  };
  // The files are created empty so their paths exist before the loop writes real content.
  const std::string own = dir.Write("own.xsd", "");
  const std::string part = dir.Write("part.xsd", "");
  const std::string including = dir.Write("including.xsd", R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:include schemaLocation="part.xsd"/>
  <xs:element name="Root" type="Campo"/>
</xs:schema>)");
  // The third round writes the same bytes as the first. Going 3, 5, 3 shows that the 5 of the
  // middle round is not served where 3 is on disk, and the reverse.
  for (int width : {3, 5, 3}) {
    dir.Write("own.xsd", schemaOf(width));
    dir.Write("part.xsd", partOf(width));
    for (const std::string& path : {own, including}) {
      std::string error;
      auto schema = XmlSchema::Load(path, error);
      ASSERT_TRUE(schema) << error;
      // For the including schema, name lookup is expected to give no width even though validation
      // below still enforces the included limit.
      EXPECT_EQ(schema->MaxLength("Root"), path == own ? std::optional<int>(width) : std::nullopt);
      XmlDocument doc;
      // "ABCD" has 4 characters, so it validates with width 5 and is refused with width 3. This
      // proves validation used the schema as it stands on disk for this round.
      EXPECT_EQ(doc.LoadBytes("<Root>ABCD</Root>", *schema), width >= 4) << path << " width " << width;
    }
  }
}

TEST(XmlDocumentTest, WidthOfEachOccurrenceComesFromItsOwnDeclaration) {
  TempDir dir;
  std::string xsd = dir.Write("N.xsd", R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:simpleType name="Quattro"><xs:restriction base="xs:string"><xs:maxLength value="4"/></xs:restriction></xs:simpleType>
  <xs:element name="Nota"><xs:simpleType><xs:restriction base="xs:string"><xs:maxLength value="30"/></xs:restriction></xs:simpleType></xs:element>
  <xs:complexType name="Impresa"><xs:sequence><xs:element name="Codice" type="Quattro"/></xs:sequence></xs:complexType>
  <xs:complexType name="ImpresaEstesa"><xs:complexContent><xs:extension base="Impresa"><xs:sequence>
    <xs:element name="Sede"><xs:simpleType><xs:restriction base="xs:string"><xs:maxLength value="12"/></xs:restriction></xs:simpleType></xs:element>
  </xs:sequence></xs:extension></xs:complexContent></xs:complexType>
  <xs:group name="Persona"><xs:sequence>
    <xs:element name="Codice"><xs:simpleType><xs:restriction base="xs:string"><xs:maxLength value="16"/></xs:restriction></xs:simpleType></xs:element>
  </xs:sequence></xs:group>
  <xs:element name="Root">
    <xs:complexType><xs:sequence>
      <xs:element name="Acquirente" type="Impresa"/>
      <xs:choice>
        <xs:element name="Venditore"><xs:complexType><xs:sequence><xs:group ref="Persona"/><xs:element ref="Nota"/></xs:sequence></xs:complexType></xs:element>
        <xs:element name="Cedente" type="ImpresaEstesa"/>
      </xs:choice>
      <xs:element name="Altro" minOccurs="0"><xs:complexType><xs:sequence><xs:any processContents="skip"/></xs:sequence></xs:complexType></xs:element>
    </xs:sequence></xs:complexType>
  </xs:element>
</xs:schema>)");
  std::string error;
  auto schema = XmlSchema::Load(xsd, error);
  ASSERT_TRUE(schema) << error;
  // The Codice occurrences in order are: 0 under Acquirente (type Impresa, so Quattro, 4), 1 under
  // Venditore through group Persona (16), and 2 under Altro, where xs:any with skip gives no
  // declaration to follow.
  XmlDocument privato;
  ASSERT_TRUE(privato.LoadBytes(
      "<Root><Acquirente><Codice>1234</Codice></Acquirente><Venditore><Codice>BRNGPP60D15F205W"
      "</Codice><Nota>x</Nota></Venditore><Altro><Codice>y</Codice></Altro></Root>",
      *schema))
      << privato.Error();
  EXPECT_EQ(privato.MaxLength("Codice", 0), 4);
  EXPECT_EQ(privato.MaxLength("Codice", 1), 16);
  EXPECT_EQ(privato.MaxLength("Nota", 0), 30);
  EXPECT_EQ(privato.MaxLength("Codice", 2), schema->MaxLength("Codice")) << "below a wildcard: by name";
  EXPECT_EQ(privato.MaxLength("Codice", 3), std::nullopt) << "no such occurrence";
  // Impresa's Codice is declared before the one in group Persona, so lookup by name alone yields
  // 4.
  EXPECT_EQ(schema->MaxLength("Codice"), 4) << "by name alone, the first declaration";

  // Cedente is an ImpresaEstesa, which inherits Codice from Impresa through extension. Here
  // occurrence 1 is therefore 4, not the 16 it had under Venditore.
  XmlDocument impresa;
  ASSERT_TRUE(impresa.LoadBytes(
      "<Root><Acquirente><Codice>1234</Codice></Acquirente><Cedente><Codice>0042</Codice><Sede>ROMA</Sede>"
      "</Cedente></Root>",
      *schema))
      << impresa.Error();
  EXPECT_EQ(impresa.MaxLength("Codice", 1), 4);
  EXPECT_EQ(impresa.MaxLength("Sede", 0), 12);
}

// Control characters are looked for in what a driver may type: an empty list written with a line
// break between its tags is layout, a line break or TAB alone in a text field is not.
TEST(XmlDocumentTest, ControlCharactersAreFoundInTextFieldsNotInEmptyContainers) {
  TempDir dir;
  std::string xsd = dir.Write("S.xsd", R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:simpleType name="Testo"><xs:restriction base="xs:string"><xs:maxLength value="10"/></xs:restriction></xs:simpleType>
  <xs:element name="Root">
    <xs:complexType><xs:sequence>
      <xs:element name="Nome" type="Testo"/>
      <xs:element name="Soggetti"><xs:complexType><xs:sequence>
        <xs:element name="Soggetto" type="Testo" minOccurs="0" maxOccurs="unbounded"/>
      </xs:sequence></xs:complexType></xs:element>
      <xs:element name="Codice" minOccurs="0"><xs:complexType><xs:simpleContent><xs:extension base="Testo">
        <xs:attribute name="tipo" type="xs:string"/></xs:extension></xs:simpleContent></xs:complexType></xs:element>
    </xs:sequence></xs:complexType>
  </xs:element>
</xs:schema>)");
  std::string error;
  auto schema = XmlSchema::Load(xsd, error);
  ASSERT_TRUE(schema) << error;
  // Covers the C0 controls below 0x20, DEL, and the C1 range up to 0x9F.
  auto controllo = [](char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); };
  struct Case {
    const char* document;
    const char* element;  // "" when nothing may be found
    char32_t character;
  } cases[] = {
      {"<Root>\n  <Nome>ROSSI</Nome>\n  <Soggetti>\n  </Soggetti>\n</Root>", "", 0},
      {"<Root><Nome>ROSSI</Nome><Soggetti>\r\n\t</Soggetti></Root>", "", 0},
      {"<Root><Nome>\n</Nome><Soggetti/></Root>", "Nome", 0x0A},
      {"<Root><Nome>A\tB</Nome><Soggetti/></Root>", "Nome", 0x09},
      {"<Root><Nome>A</Nome><Soggetti><Soggetto>\n</Soggetto></Soggetti></Root>", "Soggetto", 0x0A},
      {"<Root><Nome>A</Nome><Soggetti/><Codice tipo=\"x\">\n</Codice></Root>", "Codice", 0x0A},
  };
  for (const auto& c : cases) {
    XmlDocument doc;
    ASSERT_TRUE(doc.LoadBytes(c.document, *schema)) << doc.Error();
    auto found = doc.FindLeafCharacter(controllo);
    // An empty element name marks the cases where no character may be reported.
    if (*c.element == '\0') {
      EXPECT_FALSE(found) << c.document;
    } else {
      ASSERT_TRUE(found) << c.document;
      EXPECT_EQ(found->element, c.element);
      EXPECT_EQ(found->character, c.character);
    }
  }
}

TEST(XmlDocumentTest, Latin1DocumentComesOutUtf8) {
  XmlDocument doc;
  ASSERT_TRUE(doc.Load(Source("examples/agtp/persona_latin1.xml"), kSchema)) << doc.Error();
  // The two-byte sequences are the UTF-8 encodings of Ò and Ì, decoded from single Latin-1 bytes.
  EXPECT_EQ(doc.Text("Nome"), "NICCOL\xC3\x92");
  EXPECT_EQ(doc.Text("ComuneNascita"), "FORL\xC3\x8C");
  // The count uses text::Length on the decoded text rather than the byte size.
  EXPECT_EQ(fendrix::text::Length(*doc.Text("CognomeDenominazione")), 9u);
}

// Every refusal: a clear reason and no document to read from.
TEST(XmlDocumentTest, RefusesBadInputWithAClearReason) {
  // About 50 MiB of filler inside a comment keeps the document well formed, so only the size limit
  // can refuse it.
  TempDir dir;
  std::string big = dir.path() + "/grande.xml";
  {
    std::ofstream out(big, std::ios::binary);
    out << "<?xml version=\"1.0\"?>\n<Pratica><TipoPratica>4</TipoPratica><!-- ";
    std::string filler(1024 * 1024, 'x');
    for (int i = 0; i < 50; ++i) out << filler;
    out << " --></Pratica>\n";
  }
  // No trailing slash, so the first case's schema path becomes ".../schemasAGTP.xsd", a file that
  // does not exist. The reason must name that path.
  const std::string schemasFolder = Source("examples/schemas");
  const struct {
    std::string document;
    std::string schema;
    std::string reasonHas;
  } cases[] = {
      {Source("examples/agtp/persona.xml"), schemasFolder + "AGTP.xsd", "schemasAGTP.xsd"},
      {Source("tests/transactions/data/malformed.xml"), kSchema, "riga 4"},
      {Source("tests/transactions/data/undefined_entity.xml"), kSchema, "segreto"},
      {Source("tests/transactions/data/billion_laughs.xml"), kSchema, "DOCTYPE"},
      {Source("examples/agtp/non_conforme.xml"), kSchema, "Targa"},
      {big, kSchema, "troppo grande"},
      {dir.path() + "/manca.xml", kSchema, "manca.xml"},
      {dir.Write("vuoto.xml", ""), kSchema, "vuoto"},
      {dir.Write("altro.xml", "<Altro/>"), kSchema, "Altro"},
  };
  for (const auto& c : cases) {
    XmlDocument doc;
    EXPECT_FALSE(doc.Load(c.document, c.schema)) << c.document;
    EXPECT_NE(doc.Error().find(c.reasonHas), std::string::npos) << c.document << " -> " << doc.Error();
    // Reading after a refusal must give no value, not an empty string.
    EXPECT_FALSE(doc.Text("TipoPratica").has_value()) << c.document;
  }
}

// The external entity names a FIFO: were the loader to open it, it would block until a writer came.
TEST(XmlDocumentTest, ExternalEntityIsNeverOpened) {
  TempDir dir;
  std::string fifo = dir.path() + "/segreto";
  // Opening a FIFO for reading blocks until a writer opens it, so an attempt to resolve the entity
  // would hang instead of failing.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string document =
      dir.Write("xxe.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE Pratica [<!ENTITY x SYSTEM \"file://" + fifo +
                               "\">]>\n<Pratica><TipoPratica>&x;</TipoPratica></Pratica>\n");
  // Loading runs on another thread so the test can notice a hang without blocking itself.
  auto load = std::async(std::launch::async, [&] {
    XmlDocument doc;
    bool ok = doc.Load(document, kSchema);
    return std::make_pair(ok, doc.Error());
  });
  if (load.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Without this, the FAIL would still not end the test, because the destructor of a future from
    // std::async waits for the thread. If nothing is reading, the non-blocking open fails and
    // there is nothing to close. Otherwise closing at once gives the reader end-of-file.
    int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // release the blocked reader
    if (fd >= 0) ::close(fd);
    FAIL() << "the loader opened the external entity";
  }
  auto [ok, error] = load.get();
  EXPECT_FALSE(ok);
  // The refusal is expected to come from the DOCTYPE itself, before any entity is resolved.
  EXPECT_NE(error.find("DOCTYPE"), std::string::npos) << error;
}

TEST(XmlDocumentTest, FromBytesMatchesFromFileAndCapsSize) {
  std::string error;
  auto schema = XmlSchema::Load(kSchema, error);
  ASSERT_TRUE(schema) << error;
  std::ifstream in(Source("examples/agtp/persona.xml"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  XmlDocument doc;
  // LoadBytes takes an already compiled schema, and must read the same text as loading the file
  // would.
  ASSERT_TRUE(doc.LoadBytes(bytes, *schema)) << doc.Error();
  EXPECT_EQ(doc.Text("CodiceFiscale"), "RSSMRA80A01H501U");
  // A buffer one byte past the limit is refused on its size alone. It is all spaces, so no content
  // could be parsed anyway.
  EXPECT_FALSE(doc.LoadBytes(std::string(fendrix::platform::kMaxXmlDocumentBytes + 1, ' '), *schema));
  EXPECT_NE(doc.Error().find("troppo grande"), std::string::npos);
  // The earlier successful load is discarded by the failed one, so no text from it remains
  // readable.
  EXPECT_FALSE(doc.Text("CodiceFiscale").has_value()) << "a failed load leaves nothing readable";
}

}  // namespace
