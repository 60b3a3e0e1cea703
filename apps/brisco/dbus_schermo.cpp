/*
 * Turns a host session's screen text into rows and emits the three screen signals for each
 * observed object path, keeping one state per path so that only changes go out. Osserva compares
 * the current screen with the last one sent for that path, holds it back until kIntervallo has
 * passed, and takes the message rows from the same split. The printout signal fires on the edge
 * where the session's end-of-print flag turns on. Dimentica drops a path's state, so a later
 * object on that path starts from nothing.
 */
#include "apps/brisco/dbus_schermo.h"

#include "apps/brisco/dbus_classi.h"
#include "common/text.h"
#include "platform/vt220.h"
#include "session/clsTelnet.h"

namespace fendrix::dbus {

std::vector<std::string> RigheSchermo(const std::string& testoSchermo) {
  std::vector<std::string> righe = text::Split(testoSchermo, "\r\n");
  if (righe.size() > 24) righe.resize(24);
  // A final CR LF leaves an empty last piece, which is dropped only when fewer than 24 rows
  // remain, so a full screen keeps its 24th row even when that row is empty.
  if (!righe.empty() && righe.back().empty() && righe.size() < 24) righe.pop_back();
  return righe;
}

SegnaliSchermo::SegnaliSchermo(GDBusConnection* connessione) : connessione_(connessione) {}

void SegnaliSchermo::Emetti(const std::string& percorso, const std::string& interfaccia, const char* segnale,
                            GVariant* argomenti) {
  // Every listener may see the session's screen (no destination): the signals are the supervisor's view.
  g_dbus_connection_emit_signal(connessione_, nullptr, percorso.c_str(), interfaccia.c_str(), segnale,
                                argomenti, nullptr);
}

void SegnaliSchermo::Osserva(const std::string& percorso, const std::string& interfaccia,
                             const clsTelnet& sessione) {
  Stato& s = stati_[percorso];
  const auto adesso = std::chrono::steady_clock::now();
  // The interval only delays: s.schermo is not updated while the interval holds, so the first look
  // after it still sees the difference and sends the latest screen.
  if (sessione.Terminale() != nullptr && adesso - s.ultimoSchermo >= kIntervallo) {
    std::string schermo = sessione.Terminale()->ScreenText();
    if (schermo != s.schermo) {
      s.schermo = schermo;
      s.ultimoSchermo = adesso;
      std::vector<std::string> righe = RigheSchermo(schermo);
      GVariantBuilder b;
      g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
      for (const auto& r : righe) g_variant_builder_add(&b, "s", TestoValido(r).c_str());
      Emetti(percorso, interfaccia, kSegnaleSchermo, g_variant_new("(as)", &b));
      // Rows 23 and 24 come from the same split; a shorter screen gives empty strings, and
      // MessageLine goes only when either row differs from the last pair sent.
      std::string r23 = righe.size() >= 23 ? righe[22] : "", r24 = righe.size() >= 24 ? righe[23] : "";
      if (r23 != s.riga23 || r24 != s.riga24) {
        s.riga23 = r23;
        s.riga24 = r24;
        Emetti(percorso, interfaccia, kSegnaleMessaggio,
               g_variant_new("(ss)", TestoValido(r23).c_str(), TestoValido(r24).c_str()));
      }
    }
  }
  // A printout counts once, when its end has been seen; the next transmission starts a new one.
  const bool finita = sessione.StampaTerminata() != 0;
  // Only the false-to-true edge emits; the text is the process-wide BufferStampa, and the flag
  // must drop back to 0 before another printout can be announced.
  if (finita && !s.stampaFinita)
    Emetti(percorso, interfaccia, kSegnaleStampa, g_variant_new("(s)", TestoValido(BufferStampa).c_str()));
  s.stampaFinita = finita;
}

void SegnaliSchermo::Dimentica(const std::string& percorso) { stati_.erase(percorso); }

}  // namespace fendrix::dbus
