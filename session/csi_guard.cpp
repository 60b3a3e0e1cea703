#include "session/csi_guard.h"

namespace fendrix {
namespace {

bool Controllo(unsigned char b) { return b < 0x20 && b != 0x1b && b != 0x18 && b != 0x1a; }
bool Annulla(unsigned char b) { return b == 0x18 || b == 0x1a; }  // CAN, SUB
bool C1(unsigned char b) { return b >= 0x80 && b < 0xa0; }
bool Ignorato(unsigned char b) { return b == 0x7f || b >= 0xa0; }  // DEL, letters

}  // namespace

void GuardiaCsi::Reset() {
  stato_ = Stato::kTesto;
  sospeso_.clear();
  separatori_ = 0;
}

void GuardiaCsi::Apri(std::string_view introducer) {
  sospeso_.assign(introducer);
  separatori_ = 0;
  stato_ = Stato::kCsi;
}

// The screen model abandons an escape or sequence when ESC, CAN, SUB or an 8-bit control comes;
// the guard does the same and passes nothing of the abandoned one, so that what it passes never
// leaves the screen model in the middle of something the guard has dropped.
void GuardiaCsi::Interrompi(char ch, std::string& out) {
  const auto b = static_cast<unsigned char>(ch);
  sospeso_.clear();
  stato_ = Stato::kTesto;
  if (b == 0x1b) {
    sospeso_.assign(1, ch);
    stato_ = Stato::kEsc;
  } else if (b == 0x9b) {
    Apri(std::string_view(&ch, 1));
  } else {
    out += ch;
  }
}

std::string GuardiaCsi::Filtra(std::string_view chunk) {
  std::string out;
  out.reserve(chunk.size() + sospeso_.size());
  for (std::size_t i = 0; i < chunk.size(); ++i) {
    const char ch = chunk[i];
    const auto b = static_cast<unsigned char>(ch);
    switch (stato_) {
      case Stato::kTesto:
        if (b == 0x1b || b == 0x9b) {
          Interrompi(ch, out);
        } else {
          // Plain text up to the next escape goes through in one piece.
          std::size_t end = chunk.find_first_of("\x1b\x9b", i);
          if (end == std::string_view::npos) end = chunk.size();
          out.append(chunk.substr(i, end - i));
          i = end - 1;
        }
        break;
      case Stato::kEsc:
        if (Controllo(b) || Ignorato(b)) {
          out += ch;  // a control acts at once, a letter is ignored: the escape goes on
        } else if (b == 0x1b || Annulla(b) || C1(b)) {
          Interrompi(ch, out);
        } else if (b == '[') {  // the screen model opens a sequence even after intermediates
          Apri(sospeso_ + ch);
        } else if (b >= 0x20 && b <= 0x2f) {  // intermediates
          if (sospeso_.size() < kLunghezzaMassima) sospeso_ += ch;
        } else {  // final byte: a whole escape
          out += sospeso_;
          out += ch;
          sospeso_.clear();
          stato_ = Stato::kTesto;
        }
        break;
      case Stato::kCsi:
        if (Controllo(b)) {
          out += ch;  // a control inside a sequence acts at once, the sequence goes on
        } else if (Ignorato(b)) {
          // not part of any sequence: left out, the sequence goes on
        } else if (b == 0x1b || Annulla(b) || C1(b)) {
          Interrompi(ch, out);
        } else if (b >= 0x30 && b <= 0x3f) {  // digits, separators, private markers
          if ((b == ';' || b == ':') && separatori_ <= kSeparatoriMassimi) ++separatori_;
          if (separatori_ <= kSeparatoriMassimi && sospeso_.size() < kLunghezzaMassima) sospeso_ += ch;
        } else if (b >= 0x20 && b <= 0x2f) {  // intermediates
          if (sospeso_.size() < kLunghezzaMassima) sospeso_ += ch;
        } else {  // final byte; CSI b (repeat) is dropped whole
          if (b != 'b') {
            out += sospeso_;
            out += ch;
          }
          sospeso_.clear();
          stato_ = Stato::kTesto;
        }
        break;
    }
  }
  return out;
}

}  // namespace fendrix
