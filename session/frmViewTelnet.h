// The emulator window: one per process, carrying the telnet component (Telnet1) and the VT220 view
// (Vt1) of the host session, a toolbar (export, print, hide) and a two-panel status bar. This is the
// window's model; it works headless (nothing is drawn). When it is first shown with a display there,
// the drawn window (EmulatorDisplay) is opened and follows it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fendrix {

class EmulatorDisplay;
class EmulatorModel;

namespace platform {
class TelnetClient;
class Vt220;
}  // namespace platform

class frmViewTelnet {
 public:
  struct Pulsante {
    std::string key;
    std::string caption;
  };

  // The loaded window, or null.
  static frmViewTelnet* Caricata();
  // Loads the window once per process; `telnet` becomes its telnet component (ignored when the
  // window is already loaded; null means MakeTelnetClient()).
  static frmViewTelnet& Carica(std::unique_ptr<platform::TelnetClient> telnet);
  // Unloads the window; its components go with it, so an open connection ends.
  static void Scarica();

  ~frmViewTelnet();
  frmViewTelnet(const frmViewTelnet&) = delete;
  frmViewTelnet& operator=(const frmViewTelnet&) = delete;

  const std::string& Caption() const { return caption_; }
  const std::vector<Pulsante>& Toolbar1() const { return toolbar_; }
  // Toolbar button by key: "export", "print", "hide"; other keys do nothing.
  void Toolbar1_ButtonClick(const std::string& key);

  // Status bar panels 1 (connection progress) and 2 (connection state).
  const std::string& Pannello(int n) const;
  void SetPannello(int n, const std::string& text);

  bool Visibile() const { return visibile_; }
  void Show();  // not modal; opens the drawn window when a display is there
  void Hide();

  // The drawn window, or null (headless).
  EmulatorDisplay* Display() const { return display_.get(); }

  platform::TelnetClient& Telnet1() { return *telnet_; }
  platform::Vt220& Vt1() { return *vt_; }

  // Timer1 runs while connecting; it has no action of its own.
  bool Timer1Attivo() const { return timerAttivo_; }
  void SetTimer1Attivo(bool on) { timerAttivo_ = on; }
  int Timer1Intervallo() const { return 1000; }

  int Top() const { return top_; }
  int Left() const { return left_; }

  // Every repaint sets the view's font again.
  void Form_Paint();

  // Asks for a file name (ChiediNomeFile; the save dialog of the drawn window when there is one) and
  // exports to it; a cancelled or blank name does nothing.
  void EsportaSchermata();
  // Writes the view's screen text to `fileName` (replaced, Latin-1); a blank name writes nothing.
  // A failure shows "[n] description" in a stop box "Errore di sistema". True when written.
  bool EsportaSchermata(const std::string& fileName);
  // Asks for a printer (ScegliStampante) and prints the screen text there; cancel is silent.
  // With the drawn window, its print dialog asks and prints instead.
  void StampaSchermata();

  // The save dialog, filter "Documenti di testo (*.txt)|*.txt": returns the chosen name, "" when
  // cancelled. Headless default: cancelled.
  std::function<std::string()> ChiediNomeFile;
  // The print dialog: the chosen printer, or nothing when cancelled. Headless default: cancelled.
  std::function<std::optional<std::string>()> ScegliStampante;
  // Called when the window unloads, before its components go.
  std::function<void()> OnScarica;

 private:
  explicit frmViewTelnet(std::unique_ptr<platform::TelnetClient> telnet);
  void ApplicaAspetto();

  std::string caption_;
  std::vector<Pulsante> toolbar_;
  std::string pannelli_[2];
  bool visibile_ = false;
  bool timerAttivo_ = false;
  int top_ = 0;
  int left_ = 0;
  std::unique_ptr<platform::TelnetClient> telnet_;
  std::unique_ptr<platform::Vt220> vt_;
  // Declared after the components: the drawn window goes first.
  std::unique_ptr<EmulatorModel> modello_;
  std::unique_ptr<EmulatorDisplay> display_;
  bool displayTentato_ = false;
};

}  // namespace fendrix
