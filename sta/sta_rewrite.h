// The rewriting of an agency case document into the insertion request of the STA service: the case's
// elements land inside "pr:pratica" with the "pr:" prefix and a lower-case initial, dates get their time.
#pragma once

#include <string>
#include <string_view>

namespace fendrix::sta {

// A line holding "<Data..." gets "T00:00:00.000" after its value (unless it has it already). Throws
// StaError 5 when the value is not closed on the line.
std::string completaData(std::string_view line);

// Comments out, element names with a lower-case initial and the "pr:" prefix, and the service's own
// names for a few elements. Text content is left as it stands.
std::string normalizzaRiga(std::string_view line);

// The head of the insertion request (declaration, root, identification, "pr:praticaConLavorazione",
// "pr:pratica" and the user block again), each line ended by CR LF. User and password are escaped.
std::string InsertionHead(std::string_view namespaceBase, std::string_view user, std::string_view password);

// The insertion request made from the case document (UTF-8 text, lines ended by LF or CR LF). Throws
// StaError 62 when the document's start is never followed by a line naming "Pratica.xsd".
std::string RichiestaInserimento(std::string_view document, std::string_view head);

}  // namespace fendrix::sta
