// Modal message boxes of the program. A box is one line on standard error, "[caption] text", and
// never blocks; tests can also read what was shown. With a display it is a dialog as well.
#pragma once

#include <functional>
#include <string>

namespace fendrix {

enum class BoxIcon { kNone, kStop, kExclamation, kInformation };

struct ShownBox {
  std::string caption;
  std::string text;
  BoxIcon icon;
};

void MessageBox(const std::string& text, const std::string& caption = "", BoxIcon icon = BoxIcon::kNone);

// Replaces where boxes go (tests); an empty function restores the standard-error line.
void SetMessageBoxSink(std::function<void(const ShownBox&)> sink);

// With a display, boxes are also shown as modal dialogs by `presenter` (the emulator window sets it
// while it is drawn); a dialog never holds up the caller. An empty function: no dialogs.
void SetBoxPresenter(std::function<void(const ShownBox&)> presenter);

// A note for whoever looks after the program: the real cause behind a code and text the caller sees
// (a refused connection, a configuration that was not found). Never a box, never blocking: one line
// "fendrix: text" on standard error.
void Avviso(const std::string& text);

// Replaces where notes go (tests); an empty function restores the standard-error line.
void SetAvvisoSink(std::function<void(const std::string&)> sink);

}  // namespace fendrix
