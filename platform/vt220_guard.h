// Keeps control sequences that break the screen model away from it, and turns the host's 8-bit bytes
// into the form the screen model reads, in one pass over each chunk.
//
// libvterm 0.1.4 writes past its parameter table when one CSI sequence carries more than 16
// parameters, and loops for ever on CSI b (repeat the last character, not a VT220 sequence) when
// nothing was printed before it: a garbled or hostile host could crash or hang the program. The guard
// drops the 16th separator of a sequence and every parameter byte after it, and drops CSI b sequences
// whole; an escape or sequence abandoned by the host (a new ESC, CAN, SUB) is dropped too, as the
// screen model would drop it. Everything else passes unchanged, in order. An escape split across
// chunks is held back until it is complete.
//
// libvterm runs in UTF-8 mode (its 8-bit mode drops the high bit of the host's accented letters), so
// what passes is converted on the way: a C1 control (0x80-0x9F) becomes its 7-bit form ESC + (b - 0x40)
// (0x9B, CSI, is ESC '['), a Latin-1 letter (0xA0-0xFF) its UTF-8 form.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fendrix::platform {

class Vt220Guard {
 public:
  static constexpr int kMaxSeparators = 15;
  static constexpr std::size_t kMaxSequenceBytes = 128;  // bytes kept of one sequence

  // Receives what passes, in order. `bytes` points into the chunk being fed wherever it passes
  // unchanged (plain text and ordinary sequences, the bulk of a host screen: no copy), else into the
  // guard's own small buffer; either is valid only during the call.
  using Sink = void (*)(void* context, const char* bytes, std::size_t size);

  // Feeds the host's bytes through the guard and hands what passes, converted, to `sink`.
  void Feed(std::string_view chunk, Sink sink, void* context);

  // What passes of the chunk as the host's own bytes, unconverted (the guard's rules on their own).
  std::string Filter(std::string_view chunk);

  void Reset();

 private:
  enum class State { kText, kEsc, kCsi };
  template <typename Out>
  void Run(std::string_view chunk, Out& out);
  template <typename Out>
  void Abandon(char ch, Out& out);
  template <typename Out>
  void PassPending(Out& out);
  void Open(std::string_view introducer);

  State state_ = State::kText;
  std::string pending_;  // ESC, or the CSI sequence so far
  int separators_ = 0;
  std::string converted_;  // reused between calls: converted or held-back bytes on their way out
};

}  // namespace fendrix::platform
