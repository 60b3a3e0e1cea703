/*
 * Holds booked cases in memory in booking order, finds them by transaction and key, and optionally
 * mirrors them to a tab-separated file. Book numbers each case from a running sequence and
 * rewrites the whole file after each booking. AttachFile loads an existing file and restarts the
 * sequence from the count of cases it loaded. Field values are Latin-1 in memory and UTF-8 in the
 * file.
 */
#include "sim/mctc/case_store.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "common/text.h"

namespace fendrix::mctc {

using namespace fendrix::text;

const std::string& StoredCase::Get(const std::string& name) const {
  // A missing field yields a reference to a static empty string, which stays valid for the caller.
  static const std::string kEmpty;
  auto it = fields.find(name);
  return it == fields.end() ? kEmpty : it->second;
}

namespace {
std::string NoBlanks(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ') out += c;
  return out;
}
}  // namespace

std::string StoredCase::Key() const { return NoBlanks(Get("TipoVeicolo") + Get("Targa")); }

const StoredCase& CaseStore::Book(StoredCase c) {
  ++sequence_;
  char code[16];
  // For example, sequence 1234 gives "TP-012.34" and CIC 51000000 + 8638 = "51008638". The booking
  // code's first group wraps after 999.
  std::snprintf(code, sizeof code, "TP-%03u.%02u", (sequence_ / 100) % 1000, sequence_ % 100);
  c.bookingCode = code;
  char cic[16];
  std::snprintf(cic, sizeof cic, "%08u", 51000000u + sequence_ * 7u);
  c.cic = cic;
  cases_.push_back(std::move(c));
  Save();
  return cases_.back();
}

// The search runs newest first, so the latest matching case wins. Blanks and case are ignored, and
// the key may be type plus plate or the plate alone. An empty key matches nothing.
StoredCase* CaseStore::Find(const std::string& transaction, const std::string& key) {
  std::string k = Upper(NoBlanks(key));
  if (k.empty()) return nullptr;
  for (auto it = cases_.rbegin(); it != cases_.rend(); ++it) {
    if (it->transaction != transaction) continue;
    if (Upper(it->Key()) == k || Upper(NoBlanks(it->Get("Targa"))) == k) return &*it;
  }
  return nullptr;
}

std::vector<const StoredCase*> CaseStore::All(const std::string& transaction) const {
  std::vector<const StoredCase*> out;
  for (const auto& c : cases_)
    if (c.transaction == transaction) out.push_back(&c);
  return out;
}

void CaseStore::AttachFile(const std::string& path) {
  path_ = path;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    auto cols = Split(line, "\t");
    // Lines with fewer than 7 columns are skipped, any status other than ANNULLATA reads as not
    // cancelled, and field columns without '=' are dropped.
    if (cols.size() < 7) continue;
    StoredCase c;
    c.transaction = cols[0];
    c.bookingCode = cols[1];
    c.cic = cols[2];
    c.operatorCode = cols[3];
    c.bookedOn = cols[4];
    c.bookedAt = cols[5];
    c.cancelled = cols[6] == "ANNULLATA";
    for (size_t i = 7; i < cols.size(); ++i) {
      auto eq = cols[i].find('=');
      if (eq != std::string::npos) c.fields[cols[i].substr(0, eq)] = Utf8ToLatin1(cols[i].substr(eq + 1));
    }
    cases_.push_back(std::move(c));
  }
  // The next Book continues numbering after the cases loaded here.
  sequence_ = static_cast<unsigned>(cases_.size());
}

void CaseStore::Save() const {
  if (path_.empty()) return;
  std::string tmp = path_ + ".tmp";
  {
    // The file is written as path.tmp and renamed over the real one. Tabs, CR and LF inside values
    // become blanks, so each case stays on one line with its columns intact.
    std::ofstream out(tmp, std::ios::trunc);
    for (const auto& c : cases_) {
      out << c.transaction << '\t' << c.bookingCode << '\t' << c.cic << '\t' << c.operatorCode << '\t'
          << c.bookedOn << '\t' << c.bookedAt << '\t' << (c.cancelled ? "ANNULLATA" : "EMESSA");
      for (const auto& [k, v] : c.fields) {
        std::string value = Latin1ToUtf8(v);
        for (auto& ch : value)
          if (ch == '\t' || ch == '\n' || ch == '\r') ch = ' ';
        out << '\t' << k << '=' << value;
      }
      out << '\n';
    }
  }
  std::rename(tmp.c_str(), path_.c_str());
}

}  // namespace fendrix::mctc
