// Print capture: the host prints through the VT220 printer controller (ESC [5i, the text, ESC [4i).
// The printed part goes to BufferStampa and the capture file, never to the screen.
#include <algorithm>

#include "common/text.h"
#include "platform/event_loop.h"
#include "platform/vt220.h"
#include "session/capture_file.h"
#include "session/clsTelnet.h"
#include "session/session_trace.h"

namespace fendrix {
namespace {

constexpr std::string_view kInizioStampa = "\x1b[5i";
constexpr std::string_view kFineStampa = "\x1b[4i";

// Row 24 shows the notice, the screen below the cursor is cleared, the cursor goes to row 5, col 64.
constexpr std::string_view kSegnoStampa = "\x1b[24;1H\x1b[0m\x0f**STAMPA EFFETTUATA**\x1b[J\x1b[J\x1b[5;64H";
// ST50 screens keep a message on row 23 that the printout makes stale.
constexpr std::string_view kSegnoRiga23 = "\x1b[23;1H\x1b[0m\x0f \x1b[J\x1b[J\x1b[5;64H";

constexpr int kPassiStampa = 2600;  // 130 s in 50 ms passes

}  // namespace

void clsTelnet::ElaboraDatiRicevuti(const std::string& arrivo) {
  // Outside a print the start sequence may also be split between two chunks: then the last bytes
  // of the one before count as part of this one.
  std::size_t start = arrivo.find(kInizioStampa);
  std::string joined;
  if (start == std::string::npos && stampaInCorso_ == 0 && !codaFuori_.empty()) {
    joined = codaFuori_ + arrivo;
    start = joined.find(kInizioStampa);
    if (start == std::string::npos) joined.clear();
  }
  const std::string& chunk = joined.empty() ? arrivo : joined;
  codaFuori_.clear();

  if (start != std::string::npos) {
    if (vt_ != nullptr) vt_->DropPendingSequence();  // the escape the screen awaited is not coming
    stampaInCorso_ = 1;
    BufferStampa.clear();
    rawStampa_.clear();
    codaStampa_.clear();
    totaleStampa_ = 0;
    inizioTesto_ = start + kInizioStampa.size();
    // The file is a side copy: a file-system failure must not cost the caller the printout.
    file_->Avvia();
    if (TracciaSessione* trace = TracciaAttiva()) trace->Evento("printout begins");
  }
  if (stampaInCorso_ == 1) {
    std::size_t before = totaleStampa_;
    AccodaCattura(chunk);
    // Look for the end in what arrived now plus the last bytes before it, and only after the
    // start of the print's text.
    std::string window = codaStampa_ + chunk;
    std::size_t windowStart = before - codaStampa_.size();
    std::size_t from = inizioTesto_ > windowStart ? inizioTesto_ - windowStart : 0;
    std::size_t end = from <= window.size() ? window.find(kFineStampa, from) : std::string::npos;
    if (end != std::string::npos) {
      ChiudiCattura(windowStart + end);
    } else {
      codaStampa_ =
          window.substr(window.size() - std::min<std::size_t>(window.size(), kFineStampa.size() - 1));
    }
    return;
  }
  if (stampaTerminata_ == 0) {
    if (vt_ != nullptr) {
      vt_->Write(chunk);
      AggiornaTestoSchermo();
    }
  }
  // Otherwise a print has ended and no new transmission has run: the host's output is dropped.
  codaFuori_ = chunk.substr(chunk.size() - std::min<std::size_t>(chunk.size(), kInizioStampa.size() - 1));
}

void clsTelnet::AccodaCattura(std::string_view data) {
  totaleStampa_ += data.size();
  // An endless print must not grow without limit: beyond kMaxStampa bytes the rest is not kept.
  std::size_t room = kMaxStampa > rawStampa_.size() ? kMaxStampa - rawStampa_.size() : 0;
  std::string_view kept = data.substr(0, std::min(room, data.size()));
  if (kept.empty()) return;
  rawStampa_.append(kept);
  BufferStampa += text::Latin1ToUtf8(kept);
  file_->Accoda(kept);
}

void clsTelnet::ChiudiCattura(std::size_t fine) {
  stampaInCorso_ = 0;
  file_->Chiudi();
  if (vt_ != nullptr) {
    if (TipoPratica == "ST50") vt_->Write(kSegnoRiga23);
    vt_->Write(kSegnoStampa);
  }
  std::size_t last = std::min(fine, rawStampa_.size());
  std::size_t first = std::min(inizioTesto_, last);
  BufferStampa = text::Trim(text::Latin1ToUtf8(std::string_view(rawStampa_).substr(first, last - first)));
  rawStampa_.clear();
  rawStampa_.shrink_to_fit();
  codaStampa_.clear();
  AggiornaTestoSchermo();
  stampaTerminata_ = 1;
  if (TracciaSessione* trace = TracciaAttiva())
    trace->Evento("printout ends: " + std::to_string(totaleStampa_) + " bytes");
}

void clsTelnet::AggiornaTestoSchermo() {
  if (vt_ == nullptr) return;
  // Assigned in place: the snapshot keeps its storage from one arrival to the next.
  std::string_view screen = vt_->ScreenText();
  const std::size_t first = screen.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    TestoSchermo.clear();
    return;
  }
  TestoSchermo.assign(screen.substr(first, screen.find_last_not_of(' ') + 1 - first));
}

bool clsTelnet::FineStampa() {
  const char* failure = nullptr;
  int passes = 0;
  const platform::WaitBound inizio(kPassiStampa, 50);
  while (stampaInCorso_ == 1 && failure == nullptr) {
    platform::PumpFor(50);
    if (++passes >= kPassiStampa || inizio.Over()) failure = "Timeout di stampa";
  }
  passes = 0;
  const platform::WaitBound fine(kPassiStampa, 50);
  while (stampaTerminata_ == 0 && failure == nullptr) {
    platform::PumpFor(50);
    if (++passes >= kPassiStampa || fine.Over()) failure = "Timeout di stampa";
  }
  if (failure == nullptr && text::Trim(BufferStampa).empty()) failure = "Errore su buffer stampa";
  if (failure != nullptr) {
    GL_ESITO = failure;
    return false;
  }
  return true;
}

}  // namespace fendrix
