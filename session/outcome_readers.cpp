// The readers that judge a transmitted screen: after a screen of a given transaction the host either
// writes a message on the bottom lines or moves on to a follow-up screen recognised by a label.
#include <optional>
#include <string_view>

#include "common/text.h"
#include "platform/event_loop.h"
#include "session/clsTelnet.h"
#include "session/screen_rows.h"

namespace fendrix {
namespace {

// Acquisition code (the follow-up screen the driver expects) -> a label of that screen.
struct Seguito {
  std::string_view codice;
  std::string_view etichetta;
};

constexpr Seguito kSeguitiPR67[] = {
    {"12", "Marca Operativa"}, {"13", "merci pericolose"}, {"16", "comproprietario"}};
constexpr Seguito kSeguitiST00[] = {
    {"01", "concedente"}, {"02", "leasing"}, {"03", "revisione"}, {"04", "velocita"}};
constexpr Seguito kSeguitiST50[] = {{"01", "dente"}, {"02", "leasing"}};
constexpr Seguito kSeguitiAIMV[] = {{"II", "STATO"}, {"IA", "CONFERMA"}, {"CI", "CONFERMA"}};
constexpr std::string_view kRitornoMenu = "00-RITORNO MENU";
constexpr std::string_view kVelocita = "velocita";

template <std::size_t N>
std::optional<std::string_view> Etichetta(const Seguito (&table)[N], const std::string& code, bool noCase) {
  for (const Seguito& s : table) {
    if (noCase ? text::EqualsNoCase(code, s.codice) : code == s.codice) return s.etichetta;
  }
  return std::nullopt;
}

constexpr int kPassiEtichetta = 200;  // 20 s in 100 ms passes

// Where a reader looks for the host's message on the bottom of the screen first.
enum class Ordine { kRigaPrima, kElementoPrima };

std::string MessaggioDalloSchermo(Ordine order) {
  const std::string& screen = TestoSchermo;
  std::string first = text::Trim(order == Ordine::kRigaPrima ? Riga(screen, 24) : Elemento(screen, 24));
  if (!first.empty()) return first;
  return text::Trim(order == Ordine::kRigaPrima ? Elemento(screen, 24) : Riga(screen, 24));
}

// Polls the screen until the host shows a message or the label of the follow-up screen. False when
// neither came within 200 passes.
bool AttendiEtichetta(std::string_view label, Ordine order, std::string& msg) {
  const platform::WaitBound bound(kPassiEtichetta, 100);
  int passes = 0;
  while (msg.empty()) {
    msg = MessaggioDalloSchermo(order);
    platform::PumpFor(100);
    ++passes;
    if (Maiuscolo(TestoSchermo).find(text::Upper(label)) != std::string::npos) break;
    if (passes >= kPassiEtichetta || bound.Over()) return false;
  }
  return true;
}

bool Contiene(const std::string& msg, std::string_view what) { return msg.find(what) != std::string::npos; }

// Registry transactions: any message but a key-press request is a refusal.
std::int16_t EsitoRegistro(const std::string& msg) {
  return (!msg.empty() && !Contiene(msg, "PREMERE")) ? kFallito : kEseguito;
}

}  // namespace

std::int16_t clsTelnet::EsitoPR67(const std::string& strAcquisizione) {
  try {
    if (auto label = Etichetta(kSeguitiPR67, strAcquisizione, true)) {
      std::string msg;
      if (!AttendiEtichetta(*label, Ordine::kRigaPrima, msg)) return kFallito;
      return msg.empty() ? kEseguito : kFallito;
    }
    std::string msg = text::Trim(GetMessage(1, "PR67"));
    if (msg.empty()) return kEseguito;
    if (Contiene(msg, "STAMPA EFFETTUATA")) return kEseguito;
    if (Contiene(msg, "DOMANDA ACCETTATA") && !CodicePrenotazione.empty()) return kEseguito;
    if (CodicePrenotazione.empty()) return kFallito;
    return text::Length(msg) >= 80 ? kEseguito : kFallito;
  } catch (...) {
    return kFallito;
  }
}

std::int16_t clsTelnet::EsitoPO89() {
  try {
    std::string msg = text::Trim(GetMessage(1, "PO89"));
    return (!CodicePrenotazione.empty() || msg.empty()) ? kEseguito : kFallito;
  } catch (...) {
    return kFallito;
  }
}

std::int16_t clsTelnet::EsitoST00(const std::string& strAcquisizione) {
  try {
    std::optional<std::string_view> label = Etichetta(kSeguitiST00, strAcquisizione, false);
    // The speed-limit block always leads to the speed screen.
    if (text::EqualsNoCase(GL_BLOCCO, "ST_KO04")) label = kVelocita;
    std::string msg;
    if (!label) {
      msg = text::Trim(GetMessage(1, "ST00"));
    } else if (!AttendiEtichetta(*label, Ordine::kElementoPrima, msg)) {
      return kFallito;
    }
    return EsitoRegistro(msg);
  } catch (...) {
    return kFallito;
  }
}

std::int16_t clsTelnet::EsitoST50(const std::string& strAcquisizione) {
  try {
    std::string msg;
    if (auto label = Etichetta(kSeguitiST50, strAcquisizione, true)) {
      if (!AttendiEtichetta(*label, Ordine::kElementoPrima, msg)) return kFallito;
    } else {
      msg = text::Trim(GetMessage(1, "ST00"));
      msg = text::Trim(GetMessage(1, "ST00"));
    }
    return EsitoRegistro(msg);
  } catch (...) {
    return kFallito;
  }
}

std::int16_t clsTelnet::EsitoAIMV(const std::string& strAcquisizione) {
  try {
    if (auto label = Etichetta(kSeguitiAIMV, strAcquisizione, true)) {
      std::string msg;
      if (!AttendiEtichetta(*label, Ordine::kElementoPrima, msg)) return kFallito;
      return msg.empty() ? kEseguito : kFallito;
    }
    std::string msg = text::Trim(GetMessage(1, "AIMV"));
    return (msg.empty() || text::Length(msg) >= 80) ? kEseguito : kFallito;
  } catch (...) {
    return kFallito;
  }
}

std::int16_t clsTelnet::EsitoST20() {
  try {
    std::string msg;
    if (!AttendiEtichetta(kRitornoMenu, Ordine::kElementoPrima, msg)) return kFallito;
    GL_ESITO = msg;
    return kEseguito;
  } catch (...) {
    return kFallito;
  }
}

std::int16_t clsTelnet::EsitoST20Bis() {
  try {
    std::string msg;
    int passes = 0;
    const platform::WaitBound bound(kPassiEtichetta, 100);
    while (msg.empty()) {
      msg = text::Trim(Riga(TestoSchermo, 24));
      // The vehicle-status row: drawn once the result screen is complete.
      std::string data = text::Trim(text::Mid(Riga(TestoSchermo, 16), 2, 70));
      platform::PumpFor(100);
      ++passes;
      if (!data.empty()) break;
      if (passes >= kPassiEtichetta || bound.Over()) return kFallito;
    }
    if (msg.empty() || Contiene(msg, "PREMERE")) return kEseguito;
    GL_ESITO = msg;
    return kFallito;
  } catch (...) {
    return kFallito;
  }
}

}  // namespace fendrix
