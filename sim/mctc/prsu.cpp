/*
 * Turns a list request on the "prsu" screen into a list of booked documents. Transmit checks the
 * list code, the operator and both dates. It then collects, for each transaction mapped to the
 * code, the stored cases booked within the period, and formats each as a fixed-width row. Up to 13
 * rows are written straight onto "prsu-list". Longer lists go to ShowPage, which draws one page
 * and registers an Enter callback that draws the next page. After the last page, that callback
 * returns to the request screen. The Listing is held by a shared_ptr captured in each callback, so
 * it lives until the last Enter.
 */
#include "sim/mctc/prsu.h"

#include <map>
#include <memory>
#include <vector>

#include "common/text.h"
#include "sim/mctc/messages.h"

namespace fendrix::mctc {

using namespace fendrix::text;

namespace {

const char* const kScreen = "prsu";
const char* const kListScreen = "prsu-list";
// Rows go into fields named "Riga" plus the screen row number, so the first document lands in
// "Riga9".
constexpr int kFirstRow = 9;
constexpr int kRowsOneScreen = 13;  // rows 9 to 21
constexpr int kRowsPerPage = 12;    // rows 9 to 20

// Which booked cases issue the documents of each list.
const std::map<std::string, std::vector<std::string>> kListSources = {
    {"QQ", {"PR67", "PR89", "PO89", "PDCC"}},
    {"VV", {"ST00", "ST10", "ST30", "ST40", "ST50", "ST62", "ST63"}},
    {"PC", {}},
    {"RC", {}},
    {"SC", {}},
    {"BC", {}},
    {"FC", {}},
};

std::string Pad(const std::string& s, size_t width) {
  std::string out = s.substr(0, width);
  out.resize(width, ' ');
  return out;
}

// Expects an 8-character DDMMYYYY value, which Transmit ensures with ValidDate8 before calling.
std::string Slashed(const std::string& ddmmyyyy) {
  return ddmmyyyy.substr(0, 2) + "/" + ddmmyyyy.substr(2, 2) + "/" + ddmmyyyy.substr(4, 4);
}

// "DD/MM/YYYY" -> YYYYMMDD, for comparing days.
std::string Sortable(const std::string& slashed) {
  // An empty result never falls inside a validated period, so cases whose booking date has another
  // shape are left out of every list.
  if (slashed.size() != 10) return "";
  return slashed.substr(6, 4) + slashed.substr(3, 2) + slashed.substr(0, 2);
}

std::string Bare(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '-' && c != '.') out += c;
  return out;
}

// One document row; its state starts at column 43.
std::string Row(const StoredCase& c) {
  // Every part is cut or padded to its width, so the state always starts at column 43: 2 + 10 + 1
  // + 11 + 1 + 10 + 1 + 5 + 1 = 42 characters come before it.
  return "  " + Pad(Bare(c.bookingCode), 10) + " " + Pad(c.Get("TipoVeicolo") + c.Get("Targa"), 11) + " " +
         Pad(c.bookedOn, 10) + " " + Pad(c.transaction, 5) + " " + (c.cancelled ? "ANNULLATA" : "EMESSA");
}

struct Listing {
  std::string code, office, from, to;
  std::vector<std::string> rows;
};

void ShowPage(HostSession& s, const std::shared_ptr<Listing>& list, int page, int pages);

void Header(HostSession& s, const Listing& list) {
  Form& f = s.Screen();
  f.SetValue("CodiceElenco", list.code);
  f.SetValue("Ufficio", list.office);
  f.SetValue("DataDa", Slashed(list.from));
  f.SetValue("DataA", Slashed(list.to));
}

void ShowPage(HostSession& s, const std::shared_ptr<Listing>& list, int page, int pages) {
  if (!s.ShowScreen(kListScreen)) return;
  Header(s, *list);
  Form& f = s.Screen();
  for (int i = 0; i < kRowsPerPage; ++i) {
    // On the last page, indexes past the end are skipped, so the unused rows stay blank.
    size_t at = static_cast<size_t>(page * kRowsPerPage + i);
    if (at < list->rows.size()) f.SetValue("Riga" + std::to_string(kFirstRow + i), list->rows[at]);
  }
  f.SetValue("Pagina", "PAG. " + std::to_string(page + 1) + "/" + std::to_string(pages));
  const bool last = page + 1 == pages;
  s.Answer(last ? msg::kPrsuLastPage : msg::kPrsuMore);
  f.FocusFunctionField();
  // For a page that is not the last, Enter recurses into the next page. Only the last page's Enter
  // leaves the list.
  s.AwaitEnter([list, page, pages, last](HostSession& again) {
    if (!last) {
      ShowPage(again, list, page + 1, pages);
      return;
    }
    // Back to the request, ready for another list.
    if (!again.ShowScreen(kScreen, "*RSU")) return;
    again.Answer(msg::kPrsuEnd);
  });
}

void Transmit(HostSession& s) {
  Form& f = s.Screen();
  auto list = std::make_shared<Listing>();
  list->code = Upper(Trim(f.Value("CodiceElenco")));
  list->office = f.Value("Ufficio");
  list->from = f.Value("DataDa");
  list->to = f.Value("DataA");
  auto sources = kListSources.find(list->code);
  if (sources == kListSources.end()) {
    s.Answer(msg::kPrsuBadCode);
    return;
  }
  // The screen's operator must match the first 8 characters of the signed-on operator's code, both
  // trimmed.
  if (Trim(f.Value("Operatore")) != Trim(s.Operatore()->code.substr(0, 8))) {
    s.Answer(msg::kOperatorMismatch);
    return;
  }
  if (!ValidDate8(list->from)) {
    s.Answer(msg::DateWrong("INIZIO"));
    return;
  }
  if (!ValidDate8(list->to)) {
    s.Answer(msg::DateWrong("FINE"));
    return;
  }
  // Both bounds become YYYYMMDD strings, so plain string comparison orders days, and both ends are
  // included. If the start is after the end, nothing matches.
  const std::string from = Sortable(Slashed(list->from)), to = Sortable(Slashed(list->to));
  for (const std::string& transaction : sources->second)
    for (const StoredCase* c : s.Config().store.All(transaction)) {
      const std::string day = Sortable(c->bookedOn);
      if (day >= from && day <= to) list->rows.push_back(Row(*c));
    }
  if (list->rows.empty()) {
    s.Answer(msg::kPrsuNothing);
    return;
  }
  // A single screen has no page footer, so it can take one row more than a page.
  if (list->rows.size() <= static_cast<size_t>(kRowsOneScreen)) {
    if (!s.ShowScreen(kListScreen)) return;
    Header(s, *list);
    for (size_t i = 0; i < list->rows.size(); ++i)
      s.Screen().SetValue("Riga" + std::to_string(kFirstRow + static_cast<int>(i)), list->rows[i]);
    s.Answer(msg::kPrsuOneScreen);
    s.Screen().FocusFunctionField();
    return;
  }
  // Rounds up, so 25 rows make (25 + 11) / 12 = 3 pages, and the third page holds 1 row.
  const int pages = static_cast<int>((list->rows.size() + kRowsPerPage - 1) / kRowsPerPage);
  ShowPage(s, list, 0, pages);
}

}  // namespace

void RegisterPrsu(HostApplication& app) {
  // The function only shows the request screen. Its transmissions are handled by Transmit.
  app.functions["PRSU"] = [](HostSession& s) { s.ShowScreen(kScreen, "*RSU"); };
  app.transmissions[kScreen] = Transmit;
}

}  // namespace fendrix::mctc
