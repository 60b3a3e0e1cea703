// The emulator window drawn with GTK 4: caption, toolbar (export, print, hide), the VT220 view and
// the two-panel status bar, following the window model it is made for.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/label.h>
#include <gtkmm/printoperation.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>
#include <vector>

#include "session/emulator_display.h"
#include "window/terminal_view.h"

namespace fendrix::window {

class EmulatorWindow : public EmulatorDisplay {
 public:
  explicit EmulatorWindow(EmulatorModel& model);
  ~EmulatorWindow() override;

  void Mostra() override;
  void Nascondi() override;
  void Aggiorna() override;
  void ChiediNomeFile(std::function<void(const std::string&)> scelto) override;
  void Stampa(const std::string& testo) override;
  void MostraBox(const ShownBox& box) override;
  void RisposteDialoghi(const std::string& fileName, const std::string& pdfFile) override;

 private:
  void Posiziona();
  void Chiudi(Gtk::Window* dialog);
  // Runs `action` from the loop once the current signal has returned (never after the window went).
  void Dopo(std::function<void()> action);

  EmulatorModel& model_;
  Gtk::Window window_;
  Gtk::Box layout_{Gtk::Orientation::VERTICAL};
  Gtk::Box toolbar_{Gtk::Orientation::HORIZONTAL};
  std::vector<std::unique_ptr<Gtk::Button>> buttons_;
  std::vector<std::unique_ptr<Gtk::Label>> captions_;
  TerminalView view_;
  Gtk::Box status_{Gtk::Orientation::HORIZONTAL};
  Gtk::Label panel1_;
  Gtk::Label panel2_;
  // Open message boxes; each goes when answered.
  std::vector<std::unique_ptr<Gtk::Window>> dialogs_;
  Glib::RefPtr<Gtk::FileChooserNative> saving_;
  Glib::RefPtr<Gtk::PrintOperation> printing_;
  std::vector<sigc::connection> later_;
  std::string answerFile_;
  std::string answerPdf_;
  bool placed_ = false;
};

// Prints `text` (the screen, rows ending in CR LF) in "Courier New" 12 through `op` on one page.
void PreparaStampa(const Glib::RefPtr<Gtk::PrintOperation>& op, const std::string& text);

}  // namespace fendrix::window
