// One line per figure for the summary table that `make bench` prints at its end
// (scripts/run-benchmarks.sh collects the lines that start with "@summary|").
#pragma once

#include <cstdio>
#include <string>

namespace fendrix::bench {

enum class Goal { kAtMost, kAtLeast, kBelow };

// Prints "@summary|figure|value unit|goal|met or NOT met".
inline void Summary(const std::string& figure, double value, double goal, Goal kind, const char* unit = "",
                    int decimals = 2) {
  const bool met = kind == Goal::kAtMost    ? value <= goal
                   : kind == Goal::kAtLeast ? value >= goal
                                            : value < goal;
  const char* sign = kind == Goal::kAtMost ? "<=" : kind == Goal::kAtLeast ? ">=" : "<";
  std::printf("@summary|%s|%.*f%s|%s %.*f%s|%s\n", figure.c_str(), decimals, value, unit, sign, decimals,
              goal, unit, met ? "met" : "NOT met");
  std::fflush(stdout);
}

// A figure shown for context, with no goal of its own.
inline void Info(const std::string& figure, double value, const char* unit = "", int decimals = 2) {
  std::printf("@summary|%s|%.*f%s|-|shown\n", figure.c_str(), decimals, value, unit);
  std::fflush(stdout);
}

}  // namespace fendrix::bench
