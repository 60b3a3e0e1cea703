#include "platform/vt220_guard.h"

#include <cstring>

namespace fendrix::platform {
namespace {

bool IsControl(unsigned char b) { return b < 0x20 && b != 0x1b && b != 0x18 && b != 0x1a; }
bool IsCancel(unsigned char b) { return b == 0x18 || b == 0x1a; }  // CAN, SUB
bool IsC1(unsigned char b) { return b >= 0x80 && b < 0xa0; }
// Offset of the next ESC or 8-bit CSI at or after `from`, or the chunk's size.
std::size_t NextEscape(std::string_view chunk, std::size_t from) {
  const char* begin = chunk.data() + from;
  const std::size_t n = chunk.size() - from;
  const void* esc = std::memchr(begin, 0x1b, n);
  const std::size_t limit = esc ? static_cast<const char*>(esc) - begin : n;
  const void* csi = std::memchr(begin, 0x9b, limit);
  return from + (csi ? static_cast<const char*>(csi) - begin : limit);
}

// Length of the CSI sequence starting at chunk[at] (ESC [ or 8-bit CSI) when it is complete in the
// chunk and needs nothing of the guard: parameters and intermediates only, few separators, a final
// byte other than 'b'. 0 otherwise: the careful path below takes it byte by byte.
std::size_t OrdinaryCsiLength(std::string_view chunk, std::size_t at) {
  std::size_t i = at + 1;
  if (static_cast<unsigned char>(chunk[at]) == 0x1b) {
    if (i >= chunk.size() || chunk[i] != '[') return 0;
    ++i;
  }
  int separators = 0;
  for (; i < chunk.size(); ++i) {
    const auto b = static_cast<unsigned char>(chunk[i]);
    if (b == ';' || b == ':') {
      if (++separators > Vt220Guard::kMaxSeparators) return 0;
    } else if (b >= 0x40 && b <= 0x7e) {
      return b == 'b' || i + 1 - at > Vt220Guard::kMaxSequenceBytes ? 0 : i + 1 - at;
    } else if (b < 0x20 || b > 0x3f) {
      return 0;
    }
  }
  return 0;
}

bool IsIgnored(unsigned char b) { return b == 0x7f || b >= 0xa0; }  // DEL, letters

}  // namespace

void Vt220Guard::Reset() {
  state_ = State::kText;
  pending_.clear();
  separators_ = 0;
}

void Vt220Guard::Open(std::string_view introducer) {
  pending_.assign(introducer);
  separators_ = 0;
  state_ = State::kCsi;
}

// The screen model abandons an escape or sequence when ESC, CAN, SUB or an 8-bit control comes;
// the guard does the same and passes nothing of the abandoned one, so that what it passes never
// leaves the screen model in the middle of something the guard has dropped.
void Vt220Guard::Abandon(char ch, std::string& out) {
  const auto b = static_cast<unsigned char>(ch);
  pending_.clear();
  state_ = State::kText;
  if (b == 0x1b) {
    pending_.assign(1, ch);
    state_ = State::kEsc;
  } else if (b == 0x9b) {
    Open(std::string_view(&ch, 1));
  } else {
    out += ch;
  }
}

std::string_view Vt220Guard::Filter(std::string_view chunk) {
  // Most host output is plain text and ordinary sequences: the chunk passes as it is.
  std::size_t i = 0;
  if (state_ == State::kText) {
    while (i < chunk.size()) {
      i = NextEscape(chunk, i);
      if (i == chunk.size()) return chunk;
      const std::size_t len = OrdinaryCsiLength(chunk, i);
      if (len == 0) break;
      i += len;
    }
    if (i == chunk.size()) return chunk;
  }
  // From the first byte that needs care on, the guard builds its own copy.
  std::string& out = out_;
  out.assign(chunk.substr(0, i));
  out.reserve(chunk.size() + pending_.size());
  for (; i < chunk.size(); ++i) {
    const char ch = chunk[i];
    const auto b = static_cast<unsigned char>(ch);
    switch (state_) {
      case State::kText:
        if (b == 0x1b || b == 0x9b) {
          // A whole, ordinary CSI sequence (the bulk of a host screen) passes in one piece.
          const std::size_t len = OrdinaryCsiLength(chunk, i);
          if (len > 0) {
            out.append(chunk.substr(i, len));
            i += len - 1;
          } else {
            Abandon(ch, out);
          }
        } else {
          // Plain text up to the next escape goes through in one piece.
          const std::size_t end = NextEscape(chunk, i);
          out.append(chunk.substr(i, end - i));
          i = end - 1;
        }
        break;
      case State::kEsc:
        if (IsControl(b) || IsIgnored(b)) {
          out += ch;  // a control acts at once, a letter is ignored: the escape goes on
        } else if (b == 0x1b || IsCancel(b) || IsC1(b)) {
          Abandon(ch, out);
        } else if (b == '[') {  // the screen model opens a sequence even after intermediates
          Open(pending_ + ch);
        } else if (b >= 0x20 && b <= 0x2f) {  // intermediates
          if (pending_.size() < kMaxSequenceBytes) pending_ += ch;
        } else {  // final byte: a whole escape
          out += pending_;
          out += ch;
          pending_.clear();
          state_ = State::kText;
        }
        break;
      case State::kCsi:
        if (IsControl(b)) {
          out += ch;  // a control inside a sequence acts at once, the sequence goes on
        } else if (IsIgnored(b)) {
          // not part of any sequence: left out, the sequence goes on
        } else if (b == 0x1b || IsCancel(b) || IsC1(b)) {
          Abandon(ch, out);
        } else if (b >= 0x30 && b <= 0x3f) {  // digits, separators, private markers
          if ((b == ';' || b == ':') && separators_ <= kMaxSeparators) ++separators_;
          if (separators_ <= kMaxSeparators && pending_.size() < kMaxSequenceBytes) pending_ += ch;
        } else if (b >= 0x20 && b <= 0x2f) {  // intermediates
          if (pending_.size() < kMaxSequenceBytes) pending_ += ch;
        } else {  // final byte; CSI b (repeat) is dropped whole
          if (b != 'b') {
            out += pending_;
            out += ch;
          }
          pending_.clear();
          state_ = State::kText;
        }
        break;
    }
  }
  return out;
}

}  // namespace fendrix::platform
