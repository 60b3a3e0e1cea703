// The emulator window drawn on a real display (Xvfb in the suite) against mctc-sim over real telnet:
// the picture of the view during an AGTP submission against a golden one, the texts read from the
// widgets, the toolbar's export, print and hide, the system error box, closing and loading again.
#include <cairo.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/text.h"
#include "facade/clsPrenota.h"
#include "platform/event_loop.h"
#include "platform/telnet_client.h"
#include "platform/vt220.h"
#include "session/clsTelnet.h"
#include "session/display_loader.h"
#include "session/emulator_display.h"
#include "session/frmViewTelnet.h"
#include "session/process_state.h"
#include "tests/session/mctc_sim_process.h"
#include "tests/transactions/percorsi.h"

// Last: X11 defines macros (None, Bool) that the test framework's headers also use as names.
#include <gdk/x11/gdkx.h>

namespace fs = std::filesystem;

namespace fendrix::testing {
namespace {

const char* const kTitle = "Emulatore Telnet Velmoria";

// Lets the window run (frames, dialogs, idle handlers) for `ms` of real time.
void Lascia(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    platform::Pump();
    ::usleep(2000);
  }
}

// Runs the window until `done` holds or 5 s pass.
template <typename Cond>
bool RunUntil(Cond done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    platform::Pump();
    ::usleep(2000);
  }
  return true;
}

GtkWindow* Toplevel(const std::string& title) {
  GListModel* list = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(list); ++i) {
    auto* w = GTK_WINDOW(g_list_model_get_item(list, i));
    g_object_unref(w);  // the list keeps it
    const char* t = gtk_window_get_title(w);
    if (t != nullptr && title == t && gtk_widget_get_visible(GTK_WIDGET(w))) return w;
  }
  return nullptr;
}

void Walk(GtkWidget* w, std::vector<GtkWidget*>& out) {
  out.push_back(w);
  for (GtkWidget* c = gtk_widget_get_first_child(w); c != nullptr; c = gtk_widget_get_next_sibling(c))
    Walk(c, out);
}

std::vector<GtkWidget*> Widgets(GtkWindow* window) {
  std::vector<GtkWidget*> all;
  Walk(GTK_WIDGET(window), all);
  return all;
}

// The texts of the labels inside the window in the order they stand (toolbar, then status bar); a
// title bar the toolkit may draw itself is not part of it.
std::vector<std::string> Labels(GtkWindow* window) {
  std::vector<std::string> out;
  std::vector<GtkWidget*> inside;
  if (GtkWidget* child = gtk_window_get_child(window)) Walk(child, inside);
  for (GtkWidget* w : inside)
    if (GTK_IS_LABEL(w)) out.push_back(gtk_label_get_text(GTK_LABEL(w)));
  return out;
}

GtkWidget* Button(GtkWindow* window, const std::string& caption) {
  for (GtkWidget* w : Widgets(window)) {
    if (!GTK_IS_BUTTON(w)) continue;
    std::vector<GtkWidget*> inside;
    Walk(w, inside);
    for (GtkWidget* l : inside)
      if (GTK_IS_LABEL(l) && caption == gtk_label_get_text(GTK_LABEL(l))) return w;
  }
  return nullptr;
}

GtkWidget* View(GtkWindow* window) {
  for (GtkWidget* w : Widgets(window))
    if (GTK_IS_DRAWING_AREA(w)) return w;
  return nullptr;
}

// The view as the window's renderer draws it, saved as PNG.
bool Picture(GtkWidget* view, const std::string& png) {
  const int w = gtk_widget_get_width(view);
  const int h = gtk_widget_get_height(view);
  if (w <= 0 || h <= 0) return false;
  GdkPaintable* paintable = gtk_widget_paintable_new(view);
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(paintable, snapshot, w, h);
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  g_object_unref(paintable);
  if (node == nullptr) return false;
  graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(w), float(h));
  GdkTexture* texture =
      gsk_renderer_render_texture(gtk_native_get_renderer(gtk_widget_get_native(view)), node, &bounds);
  gsk_render_node_unref(node);
  const bool saved = gdk_texture_save_to_png(texture, png.c_str());
  g_object_unref(texture);
  return saved;
}

// Compares two pictures of the 24x80 view cell by cell (each picture's own cell grid), by the mean
// colour of each cell: a change of font hinting moves a few pixels inside a cell and barely changes
// its mean; a missing row, a wrong letter or a wrong colour changes whole cells. Empty when alike.
std::string Differences(const std::string& pngA, const std::string& pngB) {
  cairo_surface_t* img[2] = {cairo_image_surface_create_from_png(pngA.c_str()),
                             cairo_image_surface_create_from_png(pngB.c_str())};
  std::string out;
  for (auto* i : img)
    if (cairo_surface_status(i) != CAIRO_STATUS_SUCCESS) out = "unreadable picture";
  auto mean = [](cairo_surface_t* s, int row, int col, int channel) {
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int x0 = col * w / 80, x1 = (col + 1) * w / 80, y0 = row * h / 24, y1 = (row + 1) * h / 24;
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    double sum = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        sum += (reinterpret_cast<const std::uint32_t*>(data + y * stride)[x] >> (8 * channel)) & 0xFF;
    return sum / std::max(1, (x1 - x0) * (y1 - y0));
  };
  if (out.empty()) {
    int different = 0;
    for (int r = 0; r < 24; ++r)
      for (int c = 0; c < 80; ++c)
        for (int ch = 0; ch < 3; ++ch)
          if (std::fabs(mean(img[0], r, c, ch) - mean(img[1], r, c, ch)) > 20) {
            if (++different <= 5)
              out += "row " + std::to_string(r + 1) + " col " + std::to_string(c + 1) + "; ";
            break;
          }
    if (different > 0) out = std::to_string(different) + " cells differ: " + out;
  }
  for (auto* i : img) cairo_surface_destroy(i);
  return out;
}

// Runs of blanks and line ends as one blank.
std::string Squeeze(const std::string& s) {
  std::string out;
  for (char c : s) {
    const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\f';
    if (blank && !out.empty() && out.back() == ' ') continue;
    out += blank ? ' ' : c;
  }
  return out;
}

class EmulatorWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!DisplayPresente()) GTEST_SKIP() << "needs a display: the suite runs this under xvfb-run";
    char tmpl[] = "/tmp/fendrix-window-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    ::setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    ::setenv("FENDRIX_CAPTURE_DIR", (dir_ + "/capture").c_str(), 1);
    platform::SetTimeScale(0.05);
    sim_ = std::make_unique<MctcSim>(std::vector<std::string>{"--clock", "2026-03-02T09:30"}, 0.05);
    ::setenv("FENDRIX_REGISTRY", test::WriteHostConfig(dir_, sim_->port()).c_str(), 1);
  }
  void TearDown() override {
    prenota_.reset();
    frmViewTelnet::Scarica();
    Lascia(50);
    sim_.reset();
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // Connects with the window shown; the window on the display, or null.
  GtkWindow* Connect() {
    prenota_ = std::make_unique<clsPrenota>();
    EXPECT_EQ(prenota_->Connessione("OPER000001", "PASSWD01", "AG01", true), 0) << prenota_->GL_STATUS();
    GtkWindow* window = nullptr;
    RunUntil([&] { return (window = Toplevel(kTitle)) != nullptr; });
    return window;
  }

  std::string dir_;
  std::unique_ptr<MctcSim> sim_;
  std::unique_ptr<clsPrenota> prenota_;
};

TEST_F(EmulatorWindowTest, DrawsTheSessionScreenDuringARealSubmission) {
  // The window's place from the user's settings; colours stay at their defaults.
  fs::create_directories(dir_ + "/config/fendrix");
  std::ofstream(dir_ + "/config/fendrix/Emulatore Telnet Velmoria.ini")
      << "[Settings]\r\nTop=40\r\nLeft=30\r\n";
  GtkWindow* window = Connect();
  ASSERT_NE(window, nullptr);
  Lascia(100);
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (std::getenv("WAYLAND_DISPLAY") == nullptr) {  // X11 lets a program place its window
    ASSERT_TRUE(GDK_IS_X11_SURFACE(surface));
    Display* x = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    int left = -1, top = -1;
    ::Window child;
    XTranslateCoordinates(x, gdk_x11_surface_get_xid(surface), DefaultRootWindow(x), 0, 0, &left, &top,
                          &child);
    EXPECT_EQ(left, 30);
    EXPECT_EQ(top, 40);
  }
  EXPECT_EQ(Labels(window), (std::vector<std::string>{"   Esporta", "Stampa", "Nascondi",
                                                      "Server raggiunto con successo.", "Connesso."}));
  // Each toolbar button shows an icon the icon theme has.
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(gtk_widget_get_display(GTK_WIDGET(window)));
  for (const char* caption : {"   Esporta", "Stampa", "Nascondi"}) {
    GtkWidget* button = Button(window, caption);
    ASSERT_NE(button, nullptr) << caption;
    std::vector<GtkWidget*> inside;
    Walk(button, inside);
    int icons = 0;
    for (GtkWidget* w : inside) {
      if (!GTK_IS_IMAGE(w)) continue;
      ++icons;
      ASSERT_EQ(gtk_image_get_storage_type(GTK_IMAGE(w)), GTK_IMAGE_ICON_NAME) << caption;
      EXPECT_TRUE(gtk_icon_theme_has_icon(theme, gtk_image_get_icon_name(GTK_IMAGE(w)))) << caption;
    }
    EXPECT_EQ(icons, 1) << caption;
  }
  ASSERT_EQ(prenota_->XML_Read_And_Send(true, test::Source("examples/schemas/"),
                                        test::Source("examples/agtp/persona.xml"), true, 0),
            0)
      << prenota_->GL_ESITO();
  Lascia(300);
  GtkWidget* view = View(window);
  ASSERT_NE(view, nullptr);
  const std::string shot = dir_ + "/agtp.png";
  ASSERT_TRUE(Picture(view, shot));
  const std::string golden = test::Source("tests/window/golden/agtp_effettuata.png");
  if (std::getenv("FENDRIX_UPDATE_GOLDEN") != nullptr)
    fs::copy_file(shot, golden, fs::copy_options::overwrite_existing);
  const std::string diff = Differences(shot, golden);
  if (!diff.empty())
    fs::copy_file(shot, "/tmp/fendrix-window-agtp.png", fs::copy_options::overwrite_existing);
  EXPECT_EQ(diff, "") << "picture kept as /tmp/fendrix-window-agtp.png; screen:\n"
                      << frmViewTelnet::Caricata()->Vt1().ScreenText();
}

TEST_F(EmulatorWindowTest, TheGoldenComparisonSeesAMissingRowAndAWrongColour) {
  // The comparison itself: the golden against copies with one row blanked and with other colours.
  const std::string golden = test::Source("tests/window/golden/agtp_effettuata.png");
  cairo_surface_t* img = cairo_image_surface_create_from_png(golden.c_str());
  ASSERT_EQ(cairo_surface_status(img), CAIRO_STATUS_SUCCESS);
  const int w = cairo_image_surface_get_width(img), h = cairo_image_surface_get_height(img);
  const struct {
    const char* name;
    double x, y, width, height, r, g, b;
    cairo_operator_t op;
  } changes[] = {
      {"row 24 missing", 0, h * 23.0 / 24, double(w), h / 24.0, 0, 0, 0.5, CAIRO_OPERATOR_SOURCE},
      {"a wrong background", 0, 0, double(w), double(h), 0, 0.5, 0, CAIRO_OPERATOR_DIFFERENCE},
  };
  for (const auto& c : changes) {
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(copy);
    cairo_set_source_surface(cr, img, 0, 0);
    cairo_paint(cr);
    cairo_set_operator(cr, c.op);
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
    cairo_rectangle(cr, c.x, c.y, c.width, c.height);
    cairo_fill(cr);
    cairo_destroy(cr);
    const std::string file = dir_ + "/changed.png";
    cairo_surface_write_to_png(copy, file.c_str());
    cairo_surface_destroy(copy);
    EXPECT_NE(Differences(file, golden), "") << c.name;
  }
  cairo_surface_destroy(img);
  EXPECT_EQ(Differences(golden, golden), "");
}

TEST_F(EmulatorWindowTest, ToolbarExportsPrintsAndHidesWhileTheSessionGoesOn) {
  GtkWindow* window = Connect();
  ASSERT_NE(window, nullptr);
  frmViewTelnet* form = frmViewTelnet::Caricata();
  ASSERT_NE(form->Display(), nullptr);
  const std::string txt = dir_ + "/schermo.txt";
  const std::string pdf = dir_ + "/schermo.pdf";
  std::ofstream(txt) << std::string(5000, 'v');
  form->Display()->RisposteDialoghi(txt, pdf);

  g_signal_emit_by_name(Button(window, "   Esporta"), "clicked");
  ASSERT_TRUE(RunUntil([&] { return fs::file_size(txt) != 5000; }));
  const std::string screen = form->Vt1().ScreenText();
  EXPECT_EQ(test::ReadAll(txt), text::Utf8ToLatin1(screen)) << "the file is replaced by the screen";

  g_signal_emit_by_name(Button(window, "Stampa"), "clicked");
  ASSERT_TRUE(RunUntil([&] { return fs::exists(pdf) && fs::file_size(pdf) > 0; }));
  Lascia(100);
  const std::string pdfText = dir_ + "/schermo.pdf.txt";
  ASSERT_EQ(std::system(("pdftotext -layout " + pdf + " " + pdfText).c_str()), 0);
  // Every row of the screen is on the page (blanks squeezed: the text extraction spaces words its way).
  const std::string printed = Squeeze(test::ReadAll(pdfText));
  int rows = 0;
  std::size_t at = 0;
  for (std::size_t end; (end = screen.find("\r\n", at)) != std::string::npos; at = end + 2) {
    const std::string row = text::Trim(Squeeze(screen.substr(at, end - at)));
    if (row.empty()) continue;
    ++rows;
    EXPECT_NE(printed.find(row), std::string::npos) << row << "\n" << printed;
  }
  EXPECT_GT(rows, 2) << screen;

  // Hidden from the toolbar while a submission runs: the submission goes on to its end.
  platform::AddTimer(200, [&] {
    g_signal_emit_by_name(Button(window, "Nascondi"), "clicked");
    return false;
  });
  EXPECT_EQ(prenota_->XML_Read_And_Send(false, test::Source("examples/schemas/"),
                                        test::Source("examples/agtp/persona.xml"), true, 0),
            0)
      << prenota_->GL_ESITO();
  Lascia(50);
  EXPECT_EQ(Toplevel(kTitle), nullptr);
  EXPECT_FALSE(form->Visibile());
  EXPECT_EQ(frmViewTelnet::Caricata(), form);
}

// The first visible toplevel of the type named `type` ("GtkFileChooserDialog", "GtkPrintUnixDialog")
// or derived from it.
GtkWidget* Dialog(const char* type) {
  const GType wanted = g_type_from_name(type);
  if (wanted == 0) return nullptr;  // none was ever made
  GListModel* list = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(list); ++i) {
    auto* w = GTK_WIDGET(g_list_model_get_item(list, i));
    g_object_unref(w);
    if (gtk_widget_get_visible(w) && G_TYPE_CHECK_INSTANCE_TYPE(w, wanted)) return w;
  }
  return nullptr;
}

TEST_F(EmulatorWindowTest, RealDialogsLetTheSessionGoOnAndCancelIsSilent) {
  GtkWindow* window = Connect();
  ASSERT_NE(window, nullptr);
  const std::string chosen = dir_ + "/scelto.txt";

  // The save dialog stays open while a submission runs to its end, then writes the screen.
  g_signal_emit_by_name(Button(window, "   Esporta"), "clicked");
  GtkWidget* save = nullptr;
  ASSERT_TRUE(RunUntil([&] { return (save = Dialog("GtkFileChooserDialog")) != nullptr; }));
  GtkFileFilter* filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(save));
  ASSERT_NE(filter, nullptr);
  EXPECT_STREQ(gtk_file_filter_get_name(filter), "Documenti di testo (*.txt)");
  EXPECT_EQ(prenota_->XML_Read_And_Send(true, test::Source("examples/schemas/"),
                                        test::Source("examples/agtp/persona.xml"), true, 0),
            0)
      << prenota_->GL_ESITO();
  // As the operator does: a folder, a name typed in, Save.
  GFile* folder = g_file_new_for_path(dir_.c_str());
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(save), folder, nullptr);
  g_object_unref(folder);
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(save), "scelto.txt");
  gtk_dialog_response(GTK_DIALOG(save), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(RunUntil([&] { return fs::exists(chosen); }));
  EXPECT_EQ(test::ReadAll(chosen), text::Utf8ToLatin1(frmViewTelnet::Caricata()->Vt1().ScreenText()));

  // Cancelled: the save dialog writes nothing, the print dialog prints nothing, and neither says so.
  fs::remove(chosen);
  g_signal_emit_by_name(Button(window, "   Esporta"), "clicked");
  ASSERT_TRUE(RunUntil([&] { return (save = Dialog("GtkFileChooserDialog")) != nullptr; }));
  gtk_dialog_response(GTK_DIALOG(save), GTK_RESPONSE_CANCEL);
  for (int round = 0; round < 2; ++round) {  // a cancelled print lets the next one ask again
    g_signal_emit_by_name(Button(window, "Stampa"), "clicked");
    GtkWidget* print = nullptr;
    ASSERT_TRUE(RunUntil([&] { return (print = Dialog("GtkPrintUnixDialog")) != nullptr; })) << round;
    gtk_dialog_response(GTK_DIALOG(print), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(RunUntil([&] { return Dialog("GtkPrintUnixDialog") == nullptr; })) << round;
    Lascia(50);
  }
  EXPECT_FALSE(fs::exists(chosen));
  EXPECT_EQ(Toplevel("Errore di sistema"), nullptr);
}

TEST_F(EmulatorWindowTest, FailuresShowTheSystemErrorBoxAsADialog) {
  GtkWindow* window = Connect();
  ASSERT_NE(window, nullptr);
  const struct {
    const char* button;
    std::string file, pdf;
  } cases[] = {
      {"   Esporta", dir_ + "/manca/schermo.txt", ""},
      {"Stampa", "", dir_ + "/manca/schermo.pdf"},
  };
  for (const auto& c : cases) {
    frmViewTelnet::Caricata()->Display()->RisposteDialoghi(c.file, c.pdf);
    g_signal_emit_by_name(Button(window, c.button), "clicked");
    GtkWindow* box = nullptr;
    ASSERT_TRUE(RunUntil([&] { return (box = Toplevel("Errore di sistema")) != nullptr; })) << c.button;
    std::vector<std::string> texts = Labels(box);
    bool numbered = false;
    for (const std::string& t : texts)
      numbered |= t.size() > 3 && t[0] == '[' && t.find("] ") != std::string::npos;
    EXPECT_TRUE(numbered) << c.button << ": " << (texts.empty() ? "" : texts[0]);
    Lascia(100);
    int boxes = 0;  // one failure, one box
    GListModel* list = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(list); ++i) {
      auto* w = GTK_WINDOW(g_list_model_get_item(list, i));
      g_object_unref(w);
      const char* t = gtk_window_get_title(w);
      boxes += t != nullptr && std::string(t) == "Errore di sistema" && gtk_widget_get_visible(GTK_WIDGET(w));
    }
    EXPECT_EQ(boxes, 1) << c.button;
    gtk_window_destroy(box);
    Lascia(20);
  }
}

TEST_F(EmulatorWindowTest, TitleBarHidesClosingUnloadsAndConnessioneLoadsANewWindow) {
  GtkWindow* window = Connect();
  ASSERT_NE(window, nullptr);
  gtk_window_close(window);
  Lascia(50);
  EXPECT_EQ(Toplevel(kTitle), nullptr);
  ASSERT_NE(frmViewTelnet::Caricata(), nullptr);
  EXPECT_EQ(frmViewTelnet::Caricata()->Telnet1().State(), platform::kTelnetConnected)
      << "the title bar only hides the window";

  SessioneHost->ChiudiEmulatore();
  Lascia(50);
  EXPECT_EQ(frmViewTelnet::Caricata(), nullptr);
  EXPECT_EQ(FlagConnesso, 0);
  GtkWindow* again = Connect();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Labels(again).back(), "Connesso.");
}

}  // namespace
}  // namespace fendrix::testing
