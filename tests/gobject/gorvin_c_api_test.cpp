// The C API of the Gorvin GObject library: many create/operate/release cycles (run under
// AddressSanitizer by `make check-asan`), a few with the real stand-in emulator and mctc-sim over
// telnet, and the calls refused before they start.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gobject/gorvin.h"
#include "tests/session/mctc_sim_process.h"

namespace {

namespace fs = std::filesystem;

// A private installation: the emulator (a copy of glink-sim as gl.exe) registered in its folder, the
// product folder naming the host.
class GorvinCApi : public ::testing::Test {
 protected:
  // Set before the emulator or host starts, so processes started later inherit it.
  void SetUp() override {
    setenv("FENDRIX_TIME_SCALE", "0.05", 1);
    // mkdtemp fills in the XXXXXX in place, giving a fresh folder for each test.
    char pattern[] = "/tmp/gorvin-c-api-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    folder_ = root_ + "/glink/";
    fs::create_directories(folder_);
    fs::copy_file(FENDRIX_GLINK_SIM, folder_ + "gl.exe");
    // A REGEDIT4 file with CRLF line ends. RootPath names the product folder, and the type-library
    // entry names the copied gl.exe as the emulator.
    std::ofstream(root_ + "/registry.reg", std::ios::binary)
        << "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmoria\\Fendrix]\r\n\"RootPath\"=\"" << root_
        << "\"\r\n\r\n[HKEY_CLASSES_ROOT\\TypeLib\\{EECBB8D0-AFAA-11D2-88E2-00105A3818B1}\\7.0\\0\\win32]"
           "\r\n@=\""
        << folder_ << "gl.exe\"\r\n";
    setenv("FENDRIX_REGISTRY", (root_ + "/registry.reg").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(root_); }

  void StartHost() {
    host_ = std::make_unique<fendrix::testing::MctcSim>(std::vector<std::string>{}, 0.05);
    // The ini naming the host is written after the simulator starts, because its port is known
    // only then.
    std::ofstream(root_ + "/Fendrix.ini", std::ios::binary)
        << "[PRENOTA]\r\nHostAddress=127.0.0.1\r\nHostPort=" << host_->port() << "\r\n";
  }

  std::string root_, folder_;
  std::unique_ptr<fendrix::testing::MctcSim> host_;
};

// Keeps only the event codes, in order; the count and the text are ignored.
void CountEvent(GorvinGorvin*, gint code, gint, const char*, gpointer data) {
  static_cast<std::vector<int>*>(data)->push_back(code);
}

TEST_F(GorvinCApi, CreateOperateReleaseCycles) {
  for (int cycle = 0; cycle < 1000; ++cycle) {
    std::vector<int> events;
    GorvinGorvin* g = gorvin_gorvin_new();
    gpointer alive = g;
    g_object_add_weak_pointer(G_OBJECT(g), &alive);
    g_signal_connect(g, "onGlinkEvent", G_CALLBACK(CountEvent), &events);
    // Returns 1 when the setting was written, and the setting is read back at once.
    ASSERT_EQ(gorvin_gorvin_ConfiguraGlink(g, GORVIN_glServer, "srv01", nullptr), 1);
    g_autofree gchar* server = gorvin_gorvin_PrelevaConfGlink(g, GORVIN_glServer, nullptr);
    ASSERT_STREQ(server, "srv01");
    // Returns 0 because no connection was ever made.
    ASSERT_EQ(gorvin_gorvin_StopGlink(g, nullptr), 0);  // not connected
    // Feeds an event to the object directly. Code 11 with a 4-byte text sets DATA_TO_PRINT and is
    // raised again as onGlinkEvent, exactly once.
    ASSERT_TRUE(gorvin_gorvin_glapi_onGlinkEvent(g, 11, 4, "RIGA", nullptr));
    g_autofree gchar* printout = nullptr;
    g_object_get(g, "DATA_TO_PRINT", &printout, nullptr);
    ASSERT_STREQ(printout, "RIGA");
    ASSERT_EQ(events, std::vector<int>{11});
    g_object_unref(g);
    // The weak pointer is cleared at finalization, so null here means the last unref freed the
    // object.
    ASSERT_EQ(alive, nullptr);
  }
}

TEST_F(GorvinCApi, ConnectedCyclesEndTheirEmulators) {
  StartHost();
  // Only 3 cycles, because each one starts a real emulator and logs in.
  for (int cycle = 0; cycle < 3; ++cycle) {
    std::vector<int> events;
    GorvinGorvin* g = gorvin_gorvin_new();
    g_signal_connect(g, "onGlinkEvent", G_CALLBACK(CountEvent), &events);
    ASSERT_EQ(gorvin_gorvin_Connessione(g, "OPER000001", "PASSWD01", "AG01", FALSE, nullptr), 0);
    gint pid = 0;
    g_object_get(g, "EmulatorePid", &pid, nullptr);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(gorvin_gorvin_SetFunction(g, "AGTP", nullptr), 1);
    EXPECT_EQ(gorvin_gorvin_StopGlink(g, nullptr), 1);
    // The first event seen is code 1 and the last is code 4, the code the next test's handler
    // takes as the disconnection.
    EXPECT_EQ(events.front(), 1);
    EXPECT_EQ(events.back(), 4);
    g_object_unref(g);
    // kill with signal 0 fails only once the emulator is gone and reaped, so the unref must have
    // ended it.
    EXPECT_NE(::kill(pid, 0), 0) << "the emulator outlived its object";
  }
}

// The host goes away between operations: the event arrives in the caller's main context, and its
// handler drops the last reference; the object goes once the emulator's callback is over.
TEST_F(GorvinCApi, LastReferenceDroppedByAnEventHandler) {
  StartHost();
  GorvinGorvin* g = gorvin_gorvin_new();
  ASSERT_EQ(gorvin_gorvin_Connessione(g, "OPER000001", "PASSWD01", "AG01", FALSE, nullptr), 0);
  gint pid = 0;
  g_object_get(g, "EmulatorePid", &pid, nullptr);
  gpointer alive = g;
  g_object_add_weak_pointer(G_OBJECT(g), &alive);
  struct Drop {
    // owner is cleared before the unref, so a second code 4 cannot drop a reference the test no
    // longer holds.
    static void OnEvent(GorvinGorvin* self, gint code, gint, const char*, gpointer data) {
      auto** owner = static_cast<GorvinGorvin**>(data);
      if (code == 4 && *owner != nullptr) {
        *owner = nullptr;
        g_object_unref(self);
      }
    }
  };
  GorvinGorvin* owner = g;
  g_signal_connect(g, "onGlinkEvent", G_CALLBACK(Drop::OnEvent), &owner);
  // Ending the host is what produces the disconnection event.
  host_.reset();
  // The event reaches the handler only while the default main context is iterated. This runs up to
  // 1000 non-blocking iterations 5 ms apart (about 5 s), stopping once the weak pointer clears.
  for (int i = 0; i < 1000 && alive != nullptr; ++i) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(5000);
  }
  EXPECT_EQ(owner, nullptr) << "no disconnection event";
  EXPECT_EQ(alive, nullptr);
  EXPECT_NE(::kill(pid, 0), 0) << "the emulator outlived its object";
}

TEST_F(GorvinCApi, CallsRefusedBeforeTheyStart) {
  GorvinGorvin* g = gorvin_gorvin_new();
  const char* bad = "OPER\xC3(";  // not UTF-8
  GError* error = nullptr;
  // Text arguments are checked before anything is done, and a bad one gives -1 plus an
  // INVALID_TEXT error.
  EXPECT_EQ(gorvin_gorvin_GL_Init(g, "AG01", bad, "PASSWD01", &error), -1);
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(g_error_matches(error, GORVIN_ERROR, GORVIN_ERROR_INVALID_TEXT)) << error->message;
  g_clear_error(&error);
  // Calls that return a string report the refusal with nullptr.
  EXPECT_EQ(gorvin_gorvin_GL_RegServer(g, bad, &error), nullptr);
  EXPECT_TRUE(g_error_matches(error, GORVIN_ERROR, GORVIN_ERROR_INVALID_TEXT));
  g_clear_error(&error);
  // A property keeps its value (and a warning says why).
  g_object_set(g, "GL_STATUS", "primo", nullptr);
  // An invalid text sent to a property is ignored rather than stored.
  g_object_set(g, "GL_STATUS", bad, nullptr);
  g_autofree gchar* status = nullptr;
  g_object_get(g, "GL_STATUS", &status, nullptr);
  EXPECT_STREQ(status, "primo");

  // Another thread: every kind of result says it was refused.
  struct Outcome {
    // set, done and written start at values unlike their refusal results, so the checks below see
    // what the calls themselves returned.
    gint16 set = 0;
    gchar* text = nullptr;
    gboolean done = TRUE;
    gint32 written = 7;
    GError* errors[4] = {};
  } o;
  // Each of the four calls is made from a thread other than the one that created g, and each is
  // refused with WRONG_THREAD.
  std::thread([&] {
    o.set = gorvin_gorvin_SetFunction(g, "AGTP", &o.errors[0]);
    o.text = gorvin_gorvin_CheckPrinterConfig(g, &o.errors[1]);
    o.done = gorvin_gorvin_ReConfigGlink(g, 2, &o.errors[2]);
    o.written = gorvin_gorvin_ConfiguraGlink(g, GORVIN_glServer, "srv01", &o.errors[3]);
  }).join();
  EXPECT_EQ(o.set, -1);
  EXPECT_EQ(o.text, nullptr);
  EXPECT_FALSE(o.done);
  EXPECT_EQ(o.written, 0);
  for (GError*& e : o.errors) {
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(g_error_matches(e, GORVIN_ERROR, GORVIN_ERROR_WRONG_THREAD)) << e->message;
    g_clear_error(&e);
  }
  // Neither refused configuration call left a session file in the emulator's folder.
  EXPECT_FALSE(fs::exists(folder_ + "GLWINC.FENDRIX"));
  EXPECT_FALSE(fs::exists(folder_ + "GLWINC.DEF.INI"));
  g_object_unref(g);
}

}  // namespace
