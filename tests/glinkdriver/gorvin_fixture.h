// Common ground of the Gorvin tests: a private installation in a temp folder (registry file with the
// product folder and the emulator's registration, Fendrix.ini naming the host), a small time scale,
// message boxes and operator notes collected.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "common/message_box.h"
#include "glinkdriver/glink_bus.h"
#include "platform/event_loop.h"
#include "tests/common/temp_dir.h"

namespace fendrix::testing {

class GorvinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.path().string();
    cartella_ = root_ + "/glink/";
    std::filesystem::create_directories(cartella_);
    ScriviRegistro(cartella_ + "gl.exe", cartella_ + "gl.exe");
    ScriviHost("127.0.0.1", "23");
    ::setenv("FENDRIX_TIME_SCALE", "0.05", 1);
    platform::SetTimeScale(0.05);
    SetMessageBoxSink([this](const ShownBox& box) { boxes_.push_back(box); });
    SetAvvisoSink([this](const std::string& text) { avvisi_.push_back(text); });
  }
  void TearDown() override {
    SetMessageBoxSink(nullptr);
    SetAvvisoSink(nullptr);
  }

  // The registry: the product folder, and the emulator's type library and class (empty: left out).
  void ScriviRegistro(const std::string& typeLib, const std::string& localServer) {
    std::string reg = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmoria\\Fendrix]\r\n\"RootPath\"=\"" +
                      root_ + "\"\r\n";
    if (!typeLib.empty())
      reg += "\r\n[HKEY_CLASSES_ROOT\\" + std::string(glink::kTypeLibKey) + "]\r\n@=\"" + typeLib + "\"\r\n";
    if (!localServer.empty())
      reg += "\r\n[HKEY_CLASSES_ROOT\\" + std::string(glink::kLocalServerKey) + "]\r\n@=\"" + localServer +
             "\"\r\n";
    dir_.Write("registry.reg", reg);
    ::setenv("FENDRIX_REGISTRY", dir_.File("registry.reg").c_str(), 1);
  }
  void ScriviHost(const std::string& host, const std::string& port) {
    dir_.Write("Fendrix.ini", "[PRENOTA]\r\nHostAddress=" + host + "\r\nHostPort=" + port + "\r\n");
  }
  bool Avvisato(const std::string& parte) const {
    for (const std::string& a : avvisi_)
      if (a.find(parte) != std::string::npos) return true;
    return false;
  }

  TempDir dir_;
  std::string root_;
  std::string cartella_;  // the emulator's installation folder, with its trailing '/'
  std::vector<ShownBox> boxes_;
  std::vector<std::string> avvisi_;
};

}  // namespace fendrix::testing
