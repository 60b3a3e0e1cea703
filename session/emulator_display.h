// The emulator window as drawn on a display. The window model (frmViewTelnet) works headless; when a
// display is there it loads a drawing module (the GTK window) that implements EmulatorDisplay and
// reads the model through EmulatorModel. Both sides talk through these virtual interfaces only, so
// the programs themselves never link the toolkit.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace fendrix {

struct ShownBox;

namespace platform {
class ScreenSource;
}

// What the drawn window reads from the model and asks of it.
class EmulatorModel {
 public:
  struct Pulsante {
    std::string key;
    std::string caption;
  };

  virtual ~EmulatorModel() = default;
  virtual std::string Caption() const = 0;
  virtual std::vector<Pulsante> Pulsanti() const = 0;
  virtual std::string Pannello(int n) const = 0;  // status panels 1 and 2
  virtual int Top() const = 0;
  virtual int Left() const = 0;
  // The terminal view: the same screen the session reads.
  virtual platform::ScreenSource& Schermo() = 0;
  // A toolbar button was pressed ("export", "print", "hide").
  virtual void PulsantePremuto(const std::string& key) = 0;
  // Writes the screen text to the file (Latin-1, replaced); failures show the system error box.
  virtual bool Esporta(const std::string& fileName) = 0;
  // The stop box "Errore di sistema" with "[number] description".
  virtual void ErroreDiSistema(int number, const std::string& description) = 0;
  // The operator closed the window from its title bar.
  virtual void ChiusaDallOperatore() = 0;
};

// The window on the display.
class EmulatorDisplay {
 public:
  virtual ~EmulatorDisplay() = default;
  virtual void Mostra() = 0;
  virtual void Nascondi() = 0;
  // Caption or status panels changed.
  virtual void Aggiorna() = 0;
  // The save dialog, filter "Documenti di testo (*.txt)"; `scelto` gets the name ("" when
  // cancelled). Answers later: the session goes on while the dialog is open.
  virtual void ChiediNomeFile(std::function<void(const std::string&)> scelto) = 0;
  // The print dialog, then the text printed in a Courier face at size 12; cancel is silent,
  // failures go to the model's ErroreDiSistema. Answers later, like the save dialog.
  virtual void Stampa(const std::string& testo) = 0;
  // A message box as a modal dialog over the window (it does not hold up the session).
  virtual void MostraBox(const ShownBox& box) = 0;

  // Dialog answers given in advance instead of asking: the save dialog answers `fileName`; the print
  // dialog is replaced by printing to the PDF file `pdfFile`. Empty strings ask again.
  virtual void RisposteDialoghi(const std::string& fileName, const std::string& pdfFile) = 0;
};

// The drawing module's entry point: a display for the model, or null when none can be opened.
extern "C" {
using CreaEmulatorDisplayFn = EmulatorDisplay* (*)(EmulatorModel* model);
}
inline constexpr const char* kCreaEmulatorDisplaySymbol = "fendrix_crea_emulator_display";

}  // namespace fendrix
