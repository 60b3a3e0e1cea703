// Keeps control sequences that break the screen model away from it. libvterm 0.1.4 writes past its
// parameter table when one CSI sequence carries more than 16 parameters, and loops for ever on CSI b
// (repeat the last character, not a VT220 sequence) when nothing was printed before it: a garbled or
// hostile host could crash or hang the program. The guard drops the 16th separator of a sequence and
// every parameter byte after it, and drops CSI b sequences whole; an escape or sequence abandoned by
// the host (a new ESC, CAN, SUB) is dropped too, as the screen model would drop it. Everything else
// passes unchanged, in order. An escape split across chunks is held back until it is complete.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fendrix::platform {

class Vt220Guard {
 public:
  static constexpr int kMaxSeparators = 15;
  static constexpr std::size_t kMaxSequenceBytes = 128;  // bytes kept of one sequence

  // The chunk as the screen model may take it: the chunk itself when it passes whole, else a view of
  // the guard's own buffer, valid until the next call.
  std::string_view Filter(std::string_view chunk);
  void Reset();

 private:
  enum class State { kText, kEsc, kCsi };
  void Open(std::string_view introducer);
  void Abandon(char ch, std::string& out);

  State state_ = State::kText;
  std::string pending_;  // ESC, or the CSI sequence so far
  int separators_ = 0;
  std::string out_;  // reused between calls
};

}  // namespace fendrix::platform
