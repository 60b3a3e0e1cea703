// The host's archive of booked cases, one per server and shared by every connection: cases booked on
// one connection can be viewed, reprinted, listed and cancelled from any other.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace fendrix::mctc {

struct StoredCase {
  std::string transaction;   // "AGTP"
  std::string bookingCode;   // "TP-000.01"
  std::string cic;           // 8 digits
  std::string operatorCode;  // who booked it
  std::string bookedOn;      // "DD/MM/YYYY"
  std::string bookedAt;      // "HH:MM"
  bool cancelled = false;
  std::map<std::string, std::string> fields;  // field name -> value (Latin-1, trimmed)

  const std::string& Get(const std::string& name) const;
  // The case identifier callers use: vehicle type and plate without blanks.
  std::string Key() const;
};

class CaseStore {
 public:
  // Gives the case its booking code and CIC number and keeps it; returns the stored case.
  const StoredCase& Book(StoredCase c);
  // The latest case of `transaction` whose identifier is `key` (vehicle type + plate, or the plate
  // alone), or nullptr.
  StoredCase* Find(const std::string& transaction, const std::string& key);
  std::vector<const StoredCase*> All(const std::string& transaction) const;
  size_t Size() const { return cases_.size(); }

  // Optional persistence: every change is written to `path` (tab-separated, one case a line).
  void AttachFile(const std::string& path);
  void Save() const;

 private:
  std::vector<StoredCase> cases_;
  unsigned sequence_ = 0;
  std::string path_;
};

}  // namespace fendrix::mctc
