// The host's operators: code (10 characters), password (8 characters) and an optional password expiry
// date. Shared by every connection of the server; a password change is seen by later logins.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace fendrix::mctc {

struct Operator {
  std::string code;
  std::string password;
  std::optional<long> expiryDay;  // days since 1970-01-01 (local calendar)
};

class UserTable {
 public:
  // Lines "MATRICOLA:PASSWORD" or "MATRICOLA:PASSWORD:YYYY-MM-DD"; '#' starts a comment. Throws
  // std::runtime_error naming the line on a malformed entry.
  void LoadFile(const std::string& path);
  void Parse(const std::string& text, const std::string& origin);
  void Add(Operator op);
  Operator* Find(const std::string& code);
  size_t Size() const { return ops_.size(); }

 private:
  std::map<std::string, Operator> ops_;
};

// Day number of a calendar date, and of today (local time, or the fixed clock).
long DayNumber(int year, int month, int day);
long Today();
// "DD/MM/YYYY" and "HH:MM" of now (local time, or the fixed clock).
void NowText(std::string& day, std::string& time);
// Fixes the host's clock ("YYYY-MM-DDTHH:MM") so screens and printouts are reproducible; false when the
// text is not such a date and time.
bool SetFixedClock(const std::string& isoMinute);
// "DDMMYYYY" as a valid calendar date.
bool ValidDate8(const std::string& ddmmyyyy);

}  // namespace fendrix::mctc
