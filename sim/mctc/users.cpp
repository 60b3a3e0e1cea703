/*
 * Keeps the host's calendar and operator table. DayNumber turns a date into a count of days so
 * password expiry can be compared with Today as plain numbers. Today and NowText read the local
 * clock unless SetFixedClock has fixed it for the rest of the process. UserTable parses
 * "code:password[:date]" lines into Operators held by code, and Find hands out a mutable pointer
 * so a changed password stays in the table.
 */
#include "sim/mctc/users.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/text.h"

namespace fendrix::mctc {

using namespace fendrix::text;

// Shifts the year to start in March so the leap day falls last. Example 1970-01-01: y becomes
// 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
long DayNumber(int y, int m, int d) {
  // Days from civil (proleptic Gregorian), 1970-01-01 = 0.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

namespace {
// Process-wide; once set, the clock stays fixed.
bool gFixed = false;
std::tm gFixedTm{};

std::tm NowTm() {
  if (gFixed) return gFixedTm;
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return tm;
}
}  // namespace

long Today() {
  std::tm tm = NowTm();
  return DayNumber(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

void NowText(std::string& day, std::string& time) {
  std::tm tm = NowTm();
  char d[16], h[8];
  std::strftime(d, sizeof d, "%d/%m/%Y", &tm);
  std::strftime(h, sizeof h, "%H:%M", &tm);
  day = d;
  time = h;
}

// Needs exactly 16 characters with 'T' or a space between date and time; seconds are zero.
bool SetFixedClock(const std::string& iso) {
  int y, mo, d, h, mi;
  char t;
  if (iso.size() != 16 || std::sscanf(iso.c_str(), "%4d-%2d-%2d%c%2d:%2d", &y, &mo, &d, &t, &h, &mi) != 6 ||
      (t != 'T' && t != ' ') || h > 23 || mi > 59 || mo < 1 || mo > 12 || d < 1 || d > 31)
    return false;
  gFixedTm = std::tm{};
  gFixedTm.tm_year = y - 1900;
  gFixedTm.tm_mon = mo - 1;
  gFixedTm.tm_mday = d;
  gFixedTm.tm_hour = h;
  gFixedTm.tm_min = mi;
  gFixed = true;
  return true;
}

namespace {
// Empty text is not a number.
bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Leap years follow the Gregorian rule: 2000 has 29 February, 1900 does not.
bool ValidYmd(int y, int m, int d) {
  if (y < 1800 || y > 2999 || m < 1 || m > 12 || d < 1) return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int max = kDays[m - 1];
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) max = 29;
  return d <= max;
}
}  // namespace

// Order is day, month, year: "29022024" is 29 February 2024 and passes.
bool ValidDate8(const std::string& s) {
  if (s.size() != 8 || !AllDigits(s)) return false;
  return ValidYmd(std::stoi(s.substr(4, 4)), std::stoi(s.substr(2, 2)), std::stoi(s.substr(0, 2)));
}

void UserTable::LoadFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read users file " + path);
  std::stringstream buf;
  buf << in.rdbuf();
  Parse(buf.str(), path);
}

// Line numbers in errors count every line, blank and comment ones included. A carriage return left
// after the first trim is cut and the rest trimmed again.
void UserTable::Parse(const std::string& text, const std::string& origin) {
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    std::string t = Trim(line);
    if (!t.empty() && t.back() == '\r') t = Trim(t.substr(0, t.size() - 1));
    if (t.empty() || t[0] == '#') continue;
    auto parts = Split(t, ":");
    auto bad = [&](const std::string& why) {
      throw std::runtime_error(origin + ":" + std::to_string(n) + ": " + why);
    };
    if (parts.size() < 2 || parts.size() > 3) bad("expected MATRICOLA:PASSWORD[:YYYY-MM-DD]");
    Operator op;
    op.code = parts[0];
    op.password = parts[1];
    if (Length(op.code) != 10) bad("the operator code must have 10 characters");
    if (Length(op.password) != 8) bad("the password must have 8 characters");
    if (parts.size() == 3) {
      const std::string& d = parts[2];
      if (d.size() != 10 || d[4] != '-' || d[7] != '-' || !AllDigits(d.substr(0, 4)) ||
          !AllDigits(d.substr(5, 2)) || !AllDigits(d.substr(8, 2)))
        bad("the expiry date must read YYYY-MM-DD");
      int y = std::stoi(d.substr(0, 4)), m = std::stoi(d.substr(5, 2)), dd = std::stoi(d.substr(8, 2));
      if (!ValidYmd(y, m, dd)) bad("no such date " + d);
      // Without a date field expiryDay stays empty.
      op.expiryDay = DayNumber(y, m, dd);
    }
    Add(std::move(op));
  }
}

// A repeated code replaces the earlier entry, so the later line wins.
void UserTable::Add(Operator op) {
  std::string key = op.code;
  ops_[key] = std::move(op);
}

// Pointers into the std::map stay valid as other operators are added, so a session may keep and
// change the entry it found.
Operator* UserTable::Find(const std::string& code) {
  auto it = ops_.find(code);
  return it == ops_.end() ? nullptr : &it->second;
}

}  // namespace fendrix::mctc
