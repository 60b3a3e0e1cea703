#include "window/emulator_window.h"

#include <gdk/x11/gdkx.h>
#include <glibmm/main.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/image.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/pagesetup.h>
#include <pango/pangocairo.h>

#include "common/message_box.h"
#include "platform/screen_source.h"

namespace fendrix::window {
namespace {

// Icons of the toolbar, from the icon theme, by button key.
const char* Icona(const std::string& key) {
  if (key == "export") return "document-save-symbolic";
  if (key == "print") return "document-print-symbolic";
  return "window-minimize-symbolic";
}

// The screen text as lines for printing: CR LF ends a row.
std::string Righe(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

}  // namespace

void PreparaStampa(const Glib::RefPtr<Gtk::PrintOperation>& op, const std::string& text) {
  op->set_n_pages(1);
  op->set_job_name("Emulatore Telnet Velmoria");
  // 80 columns at 12 points are 8 inches: across the page, so no row is cut at the margin.
  auto setup = Gtk::PageSetup::create();
  setup->set_orientation(Gtk::PageOrientation::LANDSCAPE);
  op->set_default_page_setup(setup);
  const std::string lines = Righe(text);
  op->signal_draw_page().connect([lines](const Glib::RefPtr<Gtk::PrintContext>& context, int) {
    cairo_t* cr = context->get_cairo_context()->cobj();
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Courier New 12");
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, lines.c_str(), static_cast<int>(lines.size()));
    cairo_set_source_rgb(cr, 0, 0, 0);
    // A page chosen narrower than the rows (portrait) gets the screen scaled to its width rather
    // than the right-hand columns lost.
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    const double wide = static_cast<double>(logical.width) / PANGO_SCALE;
    if (wide > context->get_width() && wide > 0) {
      const double scale = context->get_width() / wide;
      cairo_scale(cr, scale, scale);
    }
    cairo_move_to(cr, 0, 0);
    pango_cairo_show_layout(cr, layout);
    pango_font_description_free(font);
    g_object_unref(layout);
  });
}

EmulatorWindow::EmulatorWindow(EmulatorModel& model) : model_(model), view_(model.Schermo()) {
  window_.set_title(model_.Caption());
  window_.set_resizable(false);
  for (const EmulatorModel::Pulsante& p : model_.Pulsanti()) {
    auto button = std::make_unique<Gtk::Button>();
    auto content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    auto icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(Icona(p.key));
    content->append(*icon);
    auto caption = std::make_unique<Gtk::Label>(p.caption);
    content->append(*caption);
    button->set_child(*content);
    button->set_has_frame(false);
    const std::string key = p.key;
    // Pressed buttons act after the click's own handling, never inside it.
    button->signal_clicked().connect([this, key] { Dopo([this, key] { model_.PulsantePremuto(key); }); });
    toolbar_.append(*button);
    buttons_.push_back(std::move(button));
    captions_.push_back(std::move(caption));
  }
  panel1_.set_xalign(0);
  panel2_.set_xalign(0);
  panel1_.set_hexpand(true);
  panel2_.set_hexpand(true);
  panel1_.set_margin(2);
  panel2_.set_margin(2);
  status_.set_homogeneous(true);
  status_.append(panel1_);
  status_.append(panel2_);
  layout_.append(toolbar_);
  layout_.append(view_);
  layout_.append(status_);
  window_.set_child(layout_);
  window_.signal_close_request().connect(
      [this] {
        model_.ChiusaDallOperatore();
        return true;
      },
      false);
  Aggiorna();
}

void EmulatorWindow::Dopo(std::function<void()> action) {
  std::erase_if(later_, [](const sigc::connection& c) { return !c.connected(); });
  later_.push_back(Glib::signal_idle().connect([action] {
    action();
    return false;
  }));
}

EmulatorWindow::~EmulatorWindow() {
  for (sigc::connection& c : later_) c.disconnect();
  if (printing_) printing_->cancel();
  if (saving_) saving_->hide();
  dialogs_.clear();
  window_.hide();
}

void EmulatorWindow::Mostra() {
  window_.present();
  Posiziona();
}

void EmulatorWindow::Nascondi() { window_.hide(); }

// Top and Left of the settings, in pixels; only X11 lets a program place its window.
void EmulatorWindow::Posiziona() {
  if (placed_) return;
  auto surface = window_.get_surface();
  if (!surface || !GDK_IS_X11_SURFACE(surface->gobj())) return;
  placed_ = true;
  GdkDisplay* display = gdk_surface_get_display(surface->gobj());
  XMoveWindow(gdk_x11_display_get_xdisplay(display), gdk_x11_surface_get_xid(surface->gobj()), model_.Left(),
              model_.Top());
}

void EmulatorWindow::Aggiorna() {
  window_.set_title(model_.Caption());
  panel1_.set_text(model_.Pannello(1));
  panel2_.set_text(model_.Pannello(2));
}

void EmulatorWindow::Chiudi(Gtk::Window* dialog) {
  dialog->hide();
  // Removed after the signal that answered it has returned.
  Dopo([this, dialog] {
    std::erase_if(dialogs_, [dialog](const std::unique_ptr<Gtk::Window>& d) { return d.get() == dialog; });
  });
}

void EmulatorWindow::ChiediNomeFile(std::function<void(const std::string&)> scelto) {
  if (!answerFile_.empty()) {
    scelto(answerFile_);
    return;
  }
  if (saving_) return;  // one save dialog at a time: it is already open
  // The desktop's own file dialog where there is one (a portal), else GTK's.
  saving_ =
      Gtk::FileChooserNative::create("Esporta", window_, Gtk::FileChooser::Action::SAVE, "Salva", "Annulla");
  saving_->set_modal(true);
  auto filter = Gtk::FileFilter::create();
  filter->set_name("Documenti di testo (*.txt)");
  filter->add_pattern("*.txt");
  saving_->add_filter(filter);
  saving_->signal_response().connect([this, scelto](int response) {
    std::string name;
    if (response == Gtk::ResponseType::ACCEPT && saving_->get_file()) name = saving_->get_file()->get_path();
    saving_->hide();
    Dopo([this] { saving_.reset(); });
    scelto(name);
  });
  saving_->show();
}

void EmulatorWindow::Stampa(const std::string& testo) {
  if (printing_) return;  // one print at a time: its dialog is already open
  auto op = Gtk::PrintOperation::create();
  PreparaStampa(op, testo);
  Gtk::PrintOperation::Action action = Gtk::PrintOperation::Action::PRINT_DIALOG;
  if (!answerPdf_.empty()) {
    op->set_export_filename(answerPdf_);
    action = Gtk::PrintOperation::Action::EXPORT;
  }
  op->set_allow_async(true);
  // The failure is reported once, from whichever of the two ends it shows at.
  auto reported = std::make_shared<bool>(false);
  Gtk::PrintOperation* raw = op.get();  // the operation does not keep itself alive
  op->signal_done().connect([this, raw, reported](Gtk::PrintOperation::Result result) {
    if (result == Gtk::PrintOperation::Result::ERROR && !*reported) {
      *reported = true;
      GError* error = nullptr;
      gtk_print_operation_get_error(raw->gobj(), &error);
      model_.ErroreDiSistema(error != nullptr ? error->code : 0,
                             error != nullptr ? error->message : "stampa non riuscita");
      g_clear_error(&error);
    }
    Dopo([this] { printing_.reset(); });
  });
  printing_ = op;
  try {
    // Answers at once for a file, later (through signal_done) once the print dialog is answered.
    op->run(action, window_);
  } catch (const Glib::Error& e) {
    printing_.reset();
    if (!*reported) model_.ErroreDiSistema(e.code(), e.what());
  }
}

void EmulatorWindow::MostraBox(const ShownBox& box) {
  Gtk::MessageType type = Gtk::MessageType::OTHER;
  if (box.icon == BoxIcon::kStop) type = Gtk::MessageType::ERROR;
  if (box.icon == BoxIcon::kExclamation) type = Gtk::MessageType::WARNING;
  if (box.icon == BoxIcon::kInformation) type = Gtk::MessageType::INFO;
  auto dialog =
      std::make_unique<Gtk::MessageDialog>(window_, box.text, false, type, Gtk::ButtonsType::OK, true);
  dialog->set_title(box.caption);
  if (!window_.get_visible()) dialog->unset_transient_for();
  Gtk::MessageDialog* d = dialog.get();
  d->signal_response().connect([this, d](int) { Chiudi(d); });
  d->show();
  dialogs_.push_back(std::move(dialog));
}

void EmulatorWindow::RisposteDialoghi(const std::string& fileName, const std::string& pdfFile) {
  answerFile_ = fileName;
  answerPdf_ = pdfFile;
}

}  // namespace fendrix::window
