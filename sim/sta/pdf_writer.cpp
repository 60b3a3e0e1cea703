/*
 * Builds a one-page PDF as a byte string, and Base64-encodes bytes for embedding in XML. MakePdf
 * writes the text into a content stream and wraps it with fixed dictionaries into six numbered
 * objects. It records each object's byte offset as it appends the object, then writes the
 * cross-reference table and trailer from those offsets. Base64Lines does not depend on MakePdf.
 */
#include "sim/sta/pdf_writer.h"

#include <cstdint>
#include <cstdio>

namespace fendrix::stasim {
namespace {

// A PDF literal string: parentheses and backslashes escaped, non-ASCII shown as "?".
std::string PdfString(const std::string& text) {
  std::string out = "(";
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += b >= 32 && b < 127 ? c : '?';
  }
  return out + ")";
}

}  // namespace

std::string MakePdf(const std::string& title, const std::vector<std::string>& lines) {
  // The title starts at 56,780 on the 595 by 842 page, and each later line moves 22 units down
  // from the one before.
  std::string content = "BT /F1 16 Tf 56 780 Td " + PdfString(title) + " Tj /F1 11 Tf";
  for (const auto& line : lines) content += " 0 -22 Td " + PdfString(line) + " Tj";
  content += " ET\n";

  // Object numbers are vector positions plus one, so the "N 0 R" references here and the trailer's
  // /Root 1 and /Info 6 depend on this order.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> "
      "/Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
      "<< /Title " + PdfString(title) + " /Producer (sta-sim) >>",
  };

  std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    char entry[21];
    // Each entry is exactly 20 bytes, so the buffer's 21st byte holds the terminator.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R /Info 6 0 R >>\n";
  pdf += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

std::string Base64Lines(const std::string& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t column = 0;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Example: "ab" leaves the low byte of v zero, so the third character is computed and the
    // fourth is "=", giving "YWI=".
    uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
    char group[4] = {kAlphabet[(v >> 18) & 63], kAlphabet[(v >> 12) & 63],
                     i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=',
                     i + 2 < bytes.size() ? kAlphabet[v & 63] : '='};
    // The break goes before a group only after 76 characters, which is 19 groups, so the output
    // never ends with CR LF.
    if (column == 76) {
      out += "\r\n";
      column = 0;
    }
    out.append(group, 4);
    column += 4;
  }
  return out;
}

}  // namespace fendrix::stasim
