// What the registry's acquisition and update handlers share: field helpers and the hand-over of the
// menu codes of the updates.
#pragma once

#include <string>
#include <vector>

#include "sim/mctc/host_session.h"

namespace fendrix::mctc {

namespace registro {
// The input fields of a screen that carry data (the code at the foot aside).
std::vector<std::string> InputFields(const ScreenDef* def);
std::string Pad(const std::string& s, size_t width);
// "DDMMYYYY" as "DD/MM/YYYY".
std::string Slashed(const std::string& ddmmyyyy);
// The plate as the registry shows it, "A/AB123CD", and back to the store's key.
std::string PlateShown(const std::string& tipo, const std::string& targa);
std::string KeyOfShown(const std::string& shown);
// The host's refusal on row 24, the cursor on `field`.
void Refuse(HostSession& s, const std::string& text, const std::string& field);
void FocusModo(HostSession& s);
}  // namespace registro

// Menu codes 03 to 14 (the updates): false when `codice` is none of them.
bool MenuAggiornamento(HostSession& s, const std::string& codice);
void RegisterAggiornamenti(HostApplication& app);

}  // namespace fendrix::mctc
