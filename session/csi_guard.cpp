#include "session/csi_guard.h"

namespace fendrix {

void GuardiaCsi::Reset() {
  stato_ = Stato::kTesto;
  sospeso_.clear();
  separatori_ = 0;
}

void GuardiaCsi::Apri(char introducer) {
  sospeso_ += introducer;
  separatori_ = 0;
  stato_ = Stato::kCsi;
}

std::string GuardiaCsi::Filtra(std::string_view chunk) {
  std::string out;
  out.reserve(chunk.size() + sospeso_.size());
  for (char ch : chunk) {
    const auto b = static_cast<unsigned char>(ch);
    switch (stato_) {
      case Stato::kTesto:
        if (b == 0x1b) {
          sospeso_.assign(1, ch);
          stato_ = Stato::kEsc;
        } else if (b == 0x9b) {  // 8-bit CSI
          Apri(ch);
        } else {
          out += ch;
        }
        break;
      case Stato::kEsc:
        if (b == '[') {
          Apri(ch);
        } else if ((b < 0x20 && b != 0x1b && b != 0x18 && b != 0x1a) || b == 0x7f || b >= 0xa0) {
          out += ch;  // a control after ESC acts at once, a letter is ignored: the escape goes on
        } else {
          out += sospeso_;
          sospeso_.clear();
          stato_ = Stato::kTesto;
          if (b == 0x1b) {
            sospeso_.assign(1, ch);
            stato_ = Stato::kEsc;
          } else if (b == 0x9b) {
            Apri(ch);
          } else {
            out += ch;
          }
        }
        break;
      case Stato::kCsi:
        if (b >= 0x40 && b <= 0x7e) {  // final byte
          if (b != 'b') {
            out += sospeso_;
            out += ch;
          }
          sospeso_.clear();
          stato_ = Stato::kTesto;
        } else if (b >= 0x30 && b <= 0x3f) {  // digits, separators, private markers
          if ((b == ';' || b == ':') && separatori_ <= kSeparatoriMassimi) ++separatori_;
          if (separatori_ <= kSeparatoriMassimi && sospeso_.size() < kLunghezzaMassima) sospeso_ += ch;
        } else if (b >= 0x20 && b <= 0x2f) {  // intermediates
          if (sospeso_.size() < kLunghezzaMassima) sospeso_ += ch;
        } else if (b < 0x20 && b != 0x1b && b != 0x18 && b != 0x1a) {
          out += ch;  // a control inside a sequence acts at once, the sequence goes on
        } else if (b == 0x7f || b >= 0xa0) {
          // not part of any sequence: left out, the sequence goes on
        } else {
          // ESC, CAN, SUB or an 8-bit control ends the sequence where it stands: the screen
          // model gets it as it came and decides.
          out += sospeso_;
          sospeso_.clear();
          stato_ = Stato::kTesto;
          if (b == 0x1b) {
            sospeso_.assign(1, ch);
            stato_ = Stato::kEsc;
          } else if (b == 0x9b) {
            Apri(ch);
          } else {
            out += ch;
          }
        }
        break;
    }
  }
  return out;
}

}  // namespace fendrix
