// Readers of the service's XML replies (search results, fetched documents), over libxml2.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fendrix::sta {

// What a search reply says of its case; later "listaPratica" elements overwrite earlier ones.
struct RisultatoRicerca {
  int32_t protocolloAgenzia = 0;
  int32_t protocolloDTT = 0;
  std::string protocolloACI, tipoPratica, targa, statoPratica, dataLavorazione, dataPresentazione;
};

// Reads the "listaPratica" children of the reply's root into `r`. A reply that does not parse leaves `r`
// untouched; otherwise `r` is emptied first and filled field by field, so a value that cannot be read
// leaves what was read before it. Throws StaError in both cases (the caller reports a reading failure).
void leggiListaPratica(std::string_view reply, RisultatoRicerca& r);

// A date of the service (2005-03-01T10:20:00) as day/month/year (01/03/2005); empty stays empty.
std::string DataItaliana(std::string_view serviceDate);

// The Base64 text of the document asked for (documentoAci for tpCDP and tpCDR, documentoDTT for tpCDC
// and tpTAG). Throws StaError 100 "Errore durante la lettura del file XML" when the reply does not
// parse, 100 "Errore sulla tipologia di documento" for another type, 91 when the element is missing.
std::string TestoDocumento(std::string_view reply, int tipoDocumento);

}  // namespace fendrix::sta
