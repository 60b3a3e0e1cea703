/*
 * Turns fault specs ("name" or "name=value") into Faults settings and builds a FaultTable from
 * text. Each line names an operator code followed by specs. Lines for '*' are applied at once to
 * the global set, and other lines are kept as raw spec strings per operator. For copies the global
 * set and replays an operator's stored specs over it, so they add to or override the global ones.
 * Several lines for one operator accumulate in file order. Any error is reported with its origin
 * and line number.
 */
#include "sim/mctc/faults.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "common/text.h"

namespace fendrix::mctc {

using namespace fendrix::text;

namespace {
// Only a whole non-negative decimal is accepted. Values such as "12ms", "-1", "" or an
// out-of-range number all end in invalid_argument naming the fault.
int Number(const std::string& name, const std::string& value) {
  try {
    size_t used = 0;
    int v = std::stoi(value, &used);
    if (used == value.size() && v >= 0) return v;
  } catch (const std::exception&) {
  }
  throw std::invalid_argument("fault " + name + " needs a number, not '" + value + "'");
}
}  // namespace

void Faults::Apply(const std::string& spec) {
  auto eq = spec.find('=');
  std::string name = spec.substr(0, eq);
  std::string value = eq == std::string::npos ? "" : spec.substr(eq + 1);
  // Flag faults ignore any value, so "garbage=0" still sets garbage. Valued faults need an '=',
  // and an empty value after it is then rejected by Number.
  bool hasValue = eq != std::string::npos;
  auto needValue = [&] {
    if (!hasValue) throw std::invalid_argument("fault " + name + " needs a value");
  };
  if (name == "refuse-login") {
    refuseLogin = true;
  } else if (name == "expire-days") {
    needValue();
    expireDays = Number(name, value);
  } else if (name == "silent-after-transmit") {
    silentAfterTransmit = true;
  } else if (name == "silent-start") {
    silentStart = true;
  } else if (name == "drop-at") {
    needValue();
    // drop-at accepts only these screen names, and anything else throws.
    static const char* kPlaces[] = {"login", "matricola", "menu", "agtp", "agtp-view", "mpas", "print"};
    bool known = false;
    for (const char* p : kPlaces) known = known || value == p;
    if (!known) throw std::invalid_argument("fault drop-at: unknown screen '" + value + "'");
    dropAt = value;
  } else if (name == "echo-delay") {
    needValue();
    echoDelayMs = Number(name, value);
  } else if (name == "print-never-ends") {
    printNeverEnds = true;
  } else if (name == "premere-once") {
    premereOnce = true;
  } else if (name == "premere-forever") {
    premereForever = true;
  } else if (name == "garbage") {
    garbage = true;
  } else if (name == "split-print") {
    needValue();
    splitPrintMs = Number(name, value);
  } else {
    throw std::invalid_argument("unknown fault '" + name + "'");
  }
}

void FaultTable::LoadFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read faults file " + path);
  std::stringstream buf;
  buf << in.rdbuf();
  Parse(buf.str(), path);
}

void FaultTable::Parse(const std::string& text, const std::string& origin) {
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    auto hash = line.find('#');
    // Everything from '#' onward is dropped. Blank or comment-only lines fail the read of `who`
    // and are skipped.
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string who, spec;
    if (!(words >> who)) continue;
    std::vector<std::string> specs;
    while (words >> spec) specs.push_back(spec);
    try {
      // Each line's specs are first checked on a scratch Faults, so a bad spec leaves neither the
      // global set nor the operator list changed for that line. The error stops parsing of the
      // remaining lines.
      Faults check;
      for (const auto& s : specs) check.Apply(s);
      if (who == "*") {
        for (const auto& s : specs) global_.Apply(s);
      } else {
        auto& list = perOperator_[who];
        list.insert(list.end(), specs.begin(), specs.end());
      }
    } catch (const std::invalid_argument& e) {
      throw std::runtime_error(origin + ":" + std::to_string(n) + ": " + e.what());
    }
  }
}

// For example, global echo-delay=100 plus an operator line "echo-delay=0 garbage" yields
// echoDelayMs 0 with garbage set.
Faults FaultTable::For(const std::string& operatorCode) const {
  Faults f = global_;
  auto it = perOperator_.find(operatorCode);
  if (it != perOperator_.end())
    for (const auto& s : it->second) f.Apply(s);
  return f;
}

}  // namespace fendrix::mctc
