// The common loading of the drivers: every field padded with blanks or cut to the width its schema
// declares, counted in characters, and the failures a driver turns into its esito text.
#include "transactions/documento_pratica.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "transactions/errore_driver.h"

namespace fs = std::filesystem;
using fendrix::DocumentoPratica;
using fendrix::ErroreDriver;

namespace {

// A schema that leaves the content of its root unchecked ("skip"), so texts longer than the widths it
// declares reach the padding.
constexpr const char* kSchemaLasco = R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="Corto"><xs:simpleType><xs:restriction base="xs:string"><xs:maxLength value="5"/></xs:restriction></xs:simpleType></xs:element>
  <xs:element name="Lungo"><xs:simpleType><xs:restriction base="xs:string"><xs:maxLength value="3"/></xs:restriction></xs:simpleType></xs:element>
  <xs:element name="Accentato"><xs:simpleType><xs:restriction base="xs:string"><xs:maxLength value="4"/></xs:restriction></xs:simpleType></xs:element>
  <xs:element name="Numero"><xs:simpleType><xs:restriction base="xs:string"><xs:maxLength value="4"/></xs:restriction></xs:simpleType></xs:element>
  <xs:element name="Segno"><xs:simpleType><xs:restriction base="xs:string"><xs:maxLength value="3"/></xs:restriction></xs:simpleType></xs:element>
  <xs:element name="SenzaLarghezza" type="xs:string"/>
  <xs:element name="Root">
    <xs:complexType><xs:sequence><xs:any processContents="skip" minOccurs="0" maxOccurs="unbounded"/></xs:sequence></xs:complexType>
  </xs:element>
</xs:schema>)";

// Each test gets a fresh scratch folder holding the schema as LASC.xsd and one case document, and
// TearDown removes the whole folder. Every test in this file builds its DocumentoPratica from that
// folder, so the folder is the only state the tests share.
class DocumentoPraticaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/fendrix-documento-XXXXXX";
    dir_ = std::string(::mkdtemp(tmpl)) + "/";
    // The schema is looked up by the name passed to the constructor inside the folder passed with
    // it: "LASC" finds this file, while "MANCA" finds none and must fail with a reason naming
    // MANCA.xsd.
    std::ofstream(dir_ + "LASC.xsd") << kSchemaLasco;
    // Corto holds 2 characters of the 5 it may hold and the first Lungo holds 7 of 3. Lungo occurs
    // twice, so an occurrence index can be tested. Accentato holds two accented characters in four
    // UTF-8 bytes, and Numero has blanks around its digits.
    std::ofstream(dir_ + "caso.xml")
        << "<Root><Corto>AB</Corto><Lungo>ABCDEFG</Lungo><Accentato>\xC3\x88\xC3\x80</Accentato>"
           "<Numero> 12 </Numero><Segno>+7</Segno><SenzaLarghezza>x</SenzaLarghezza><Lungo>Z</Lungo></Root>";
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
};

// Worked widths: "AB" in 5 gets 3 blanks, "ABCDEFG" in 3 is cut to "ABC", and occurrence 1 is the
// second Lungo, "Z", padded to 3. Accentato's two characters in a width of 4 get two blanks, six
// bytes in all. A count in bytes would have found the field already full at 4.
TEST_F(DocumentoPraticaTest, FieldsArePaddedOrCutToTheirDeclaredWidthInCharacters) {
  DocumentoPratica doc(dir_ + "caso.xml", dir_, "LASC");
  EXPECT_EQ(doc.Campo("Corto"), "AB   ");
  EXPECT_EQ(doc.Campo("Lungo"), "ABC");
  EXPECT_EQ(doc.Campo("Lungo", 1), "Z  ");
  EXPECT_EQ(doc.Campo("Accentato"), "\xC3\x88\xC3\x80  ");
  EXPECT_EQ(doc.CampoIntero("Numero"), 12);
  EXPECT_EQ(doc.CampoIntero("Segno"), 7) << "the facade takes \"+7\" as a number too";
}

// Occurrence 1 of Corto asks for a second Corto that does not exist, and the reason counts it from
// 1 ("occorrenza 2"). SenzaLarghezza has no maxLength, so it has no width to pad to. The two
// constructions fail on a missing schema and on a missing document.
TEST_F(DocumentoPraticaTest, FailuresCarryTheirReason) {
  DocumentoPratica doc(dir_ + "caso.xml", dir_, "LASC");
  const struct {
    std::function<void()> read;
    std::int32_t number;
    const char* reasonHas;
  } cases[] = {
      {[&] { doc.Campo("Manca"); }, fendrix::kErroreElemento, "<Manca> mancante"},
      {[&] { doc.Campo("Corto", 1); }, fendrix::kErroreElemento, "occorrenza 2"},
      {[&] { doc.Campo("SenzaLarghezza"); }, fendrix::kErroreElemento, "lunghezza massima"},
      {[&] { doc.CampoIntero("Corto"); }, fendrix::kErroreConversione, "\"AB\""},
      {[&] { DocumentoPratica(dir_ + "caso.xml", dir_, "MANCA"); }, fendrix::kErroreSchema, "MANCA.xsd"},
      {[&] { DocumentoPratica(dir_ + "nessuno.xml", dir_, "LASC"); }, fendrix::kErroreProprio, "nessuno.xml"},
  };
  for (const auto& c : cases) {
    try {
      c.read();
      // ADD_FAILURE rather than FAIL, so one case that does not throw still lets the remaining
      // cases run.
      ADD_FAILURE() << "no failure for " << c.reasonHas;
    } catch (const ErroreDriver& e) {
      EXPECT_EQ(e.Numero(), c.number) << e.Descrizione();
      EXPECT_NE(e.Descrizione().find(c.reasonHas), std::string::npos) << e.Descrizione();
    }
  }
}

}  // namespace
