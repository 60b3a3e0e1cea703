#include "platform/vt220_guard.h"

#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fendrix::platform {
namespace {

bool IsControl(unsigned char b) { return b < 0x20 && b != 0x1b && b != 0x18 && b != 0x1a; }
bool IsCancel(unsigned char b) { return b == 0x18 || b == 0x1a; }  // CAN, SUB
bool IsC1(unsigned char b) { return b >= 0x80 && b < 0xa0; }
bool IsIgnored(unsigned char b) { return b == 0x7f || b >= 0xa0; }  // DEL, letters

// The first byte at or after `p` that is ESC or has its high bit set (an 8-bit control or a Latin-1
// letter), sixteen bytes at a time: everything before it passes as it is.
const char* NextSpecial(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i esc = _mm_set1_epi8(0x1b);
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, esc), v));
    if (hits != 0) return p + __builtin_ctz(static_cast<unsigned>(hits));
    p += 16;
  }
#endif
  while (p != end && *p != '\x1b' && (*p & 0x80) == 0) ++p;
  return p;
}

// Byte classes inside a CSI sequence.
enum : unsigned char { kParam, kSeparator, kIntermediate, kFinal, kOther };
constexpr auto kCsiClass = [] {
  std::array<unsigned char, 256> table{};
  for (int b = 0; b < 256; ++b) {
    table[b] = b >= 0x30 && b <= 0x3f   ? (b == ';' || b == ':' ? kSeparator : kParam)
               : b >= 0x20 && b <= 0x2f ? kIntermediate
               : b >= 0x40 && b <= 0x7e ? kFinal
                                        : kOther;
  }
  return table;
}();

// Length of the CSI sequence starting at `at` (ESC [ or 8-bit CSI) when it is complete before `end`
// and needs nothing of the guard: parameters and intermediates only, few separators, a final byte
// other than 'b'. 0 otherwise: the careful path takes it byte by byte.
std::size_t OrdinaryCsiLength(const char* at, const char* end) {
  const char* p = at + 1;
  if (*at == '\x1b') {
    if (p == end || *p != '[') return 0;
    ++p;
  }
  const char* const limit = end - at > static_cast<std::ptrdiff_t>(Vt220Guard::kMaxSequenceBytes)
                                ? at + Vt220Guard::kMaxSequenceBytes
                                : end;
  int separators = 0;
  for (; p < limit; ++p) {
    switch (kCsiClass[static_cast<unsigned char>(*p)]) {
      case kParam:
      case kIntermediate:
        continue;
      case kSeparator:
        if (++separators > Vt220Guard::kMaxSeparators) return 0;
        continue;
      case kFinal:
        return *p == 'b' ? 0 : static_cast<std::size_t>(p + 1 - at);
      default:
        return 0;
    }
  }
  return 0;
}

// What passes, as the host's own bytes (Filter).
struct RawOut {
  std::string& out;
  void Plain(const char* p, std::size_t n) { out.append(p, n); }
  void Copy(const char* p, std::size_t n) { out.append(p, n); }
  void High(unsigned char b) { out.push_back(static_cast<char>(b)); }
  void Finish() {}
};

// What passes, converted for the screen model and handed to the sink: stretches of the chunk as they
// are, converted bytes (and the guard's held-back bytes) gathered in one small buffer between them.
struct ConvertingOut {
  static constexpr std::size_t kWordTail = 16;

  Vt220Guard::Sink sink;
  void* context;
  std::string& buffer;
  const char* spanBegin = nullptr;
  const char* spanEnd = nullptr;
  bool afterHigh = false;           // the last thing passed was a converted byte
  const char* lastPiece = nullptr;  // where the last piece handed to Plain began

  void FlushSpan() {
    if (spanBegin != spanEnd) sink(context, spanBegin, static_cast<std::size_t>(spanEnd - spanBegin));
    spanBegin = spanEnd = nullptr;
  }
  void FlushBuffer() {
    if (buffer.empty()) return;
    sink(context, buffer.data(), buffer.size());
    buffer.clear();
  }
  // Bytes of the chunk that pass unchanged (ASCII): handed over in place. Only the few letters that
  // follow a converted one in the same word ride along with it rather than cost a call of their own.
  void Plain(const char* p, std::size_t n) {
    if (!buffer.empty()) {
      if (afterHigh && n <= kWordTail) {
        buffer.append(p, n);
        afterHigh = false;
        return;
      }
      FlushBuffer();
    }
    afterHigh = false;
    lastPiece = p;
    if (p != spanEnd) {
      FlushSpan();
      spanBegin = p;
    }
    spanEnd = p + n;
  }
  // ASCII bytes from anywhere (the guard's held-back sequence, a single control).
  void Copy(const char* p, std::size_t n) {
    FlushSpan();
    buffer.append(p, n);
    afterHigh = false;
  }
  // One 8-bit byte: a C1 control as ESC + its 7-bit letter, a Latin-1 letter as UTF-8. A letter
  // takes the short piece of text before it along (the start of its word), so that the screen model
  // gets the word in one piece, as it would without the conversion.
  void High(unsigned char b) {
    if (b >= 0xA0 && buffer.empty() && spanEnd != nullptr && lastPiece >= spanBegin &&
        static_cast<std::size_t>(spanEnd - lastPiece) <= kWordTail) {
      const char* const wordStart = lastPiece;
      const char* const wordEnd = spanEnd;
      spanEnd = wordStart;
      FlushSpan();
      buffer.append(wordStart, wordEnd);
    } else {
      FlushSpan();
    }
    if (b < 0xA0) {
      buffer.push_back('\x1b');
      buffer.push_back(static_cast<char>(b - 0x40));
    } else {
      buffer.push_back(static_cast<char>(0xC0 | (b >> 6)));
      buffer.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
    afterHigh = true;
  }
  void Finish() {
    FlushSpan();
    FlushBuffer();
  }
};

template <typename Out>
void PassByte(char ch, Out& out) {
  const auto b = static_cast<unsigned char>(ch);
  if (b >= 0x80) {
    out.High(b);
  } else {
    out.Copy(&ch, 1);
  }
}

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

template <typename Out>
void Vt220Guard::PassPending(Out& out) {
  if (pending_.empty()) return;
  std::string_view rest(pending_);
  if (static_cast<unsigned char>(rest.front()) == 0x9b) {
    out.High(0x9b);
    rest.remove_prefix(1);
  }
  out.Copy(rest.data(), rest.size());
}

// The screen model abandons an escape or sequence when ESC, CAN, SUB or an 8-bit control comes;
// the guard does the same and passes nothing of the abandoned one, so that what it passes never
// leaves the screen model in the middle of something the guard has dropped.
template <typename Out>
void Vt220Guard::Abandon(char ch, Out& out) {
  const auto b = static_cast<unsigned char>(ch);
  pending_.clear();
  state_ = State::kText;
  if (b == 0x1b) {
    pending_.assign(1, ch);
    state_ = State::kEsc;
  } else if (b == 0x9b) {
    Open(std::string_view(&ch, 1));
  } else {
    PassByte(ch, out);
  }
}

template <typename Out>
void Vt220Guard::Run(std::string_view chunk, Out& out) {
  const char* const begin = chunk.data();
  const char* const end = begin + chunk.size();
  const char* p = begin;
  while (p != end) {
    if (state_ == State::kText) {
      // Plain text up to the next escape or 8-bit byte passes in one piece, and so does a whole,
      // ordinary CSI sequence (the bulk of a host screen).
      const char* special = NextSpecial(p, end);
      if (special != p) out.Plain(p, static_cast<std::size_t>(special - p));
      if (special == end) break;
      const auto b = static_cast<unsigned char>(*special);
      p = special + 1;
      if (b == 0x1b || b == 0x9b) {
        const std::size_t len = OrdinaryCsiLength(special, end);
        if (len == 0) {
          Abandon(*special, out);
        } else if (b == 0x9b) {
          out.High(b);
          out.Plain(p, len - 1);
          p = special + len;
        } else {
          out.Plain(special, len);
          p = special + len;
        }
      } else {
        out.High(b);  // a letter, or an 8-bit control other than CSI: the screen model acts on it
      }
      continue;
    }

    const char ch = *p++;
    const auto b = static_cast<unsigned char>(ch);
    if (state_ == State::kEsc) {
      if (IsControl(b) || IsIgnored(b)) {
        PassByte(ch, out);  // a control acts at once, a letter is ignored: the escape goes on
      } else if (b == 0x1b || IsCancel(b) || IsC1(b)) {
        Abandon(ch, out);
      } else if (b == '[') {  // the screen model opens a sequence even after intermediates
        Open(pending_ + ch);
      } else if (b >= 0x20 && b <= 0x2f) {  // intermediates
        if (pending_.size() < kMaxSequenceBytes) pending_ += ch;
      } else {  // final byte: a whole escape
        PassPending(out);
        out.Copy(&ch, 1);
        pending_.clear();
        state_ = State::kText;
      }
      continue;
    }

    // Inside a CSI sequence.
    if (IsControl(b)) {
      out.Copy(&ch, 1);  // a control inside a sequence acts at once, the sequence goes on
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
        PassPending(out);
        out.Copy(&ch, 1);
      }
      pending_.clear();
      state_ = State::kText;
    }
  }
  out.Finish();
}

void Vt220Guard::Feed(std::string_view chunk, Sink sink, void* context) {
  converted_.clear();
  ConvertingOut out{sink, context, converted_};
  Run(chunk, out);
}

std::string Vt220Guard::Filter(std::string_view chunk) {
  std::string passed;
  passed.reserve(chunk.size());
  RawOut out{passed};
  Run(chunk, out);
  return passed;
}

}  // namespace fendrix::platform
