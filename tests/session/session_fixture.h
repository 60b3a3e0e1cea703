// Common ground of the session tests: a private configuration (registry, Fendrix.ini, capture
// folder, user settings) in a temp folder, a small time scale, clean process-wide fields, message
// boxes collected, and the emulator window unloaded afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <string>
#include <vector>

#include "common/message_box.h"
#include "common/text.h"
#include "platform/event_loop.h"
#include "session/clsTelnet.h"
#include "session/frmViewTelnet.h"
#include "tests/common/temp_dir.h"

namespace fendrix::testing {

// A 24x80 screen text with the given rows (1-based) filled, as the VT220 component gives it.
inline std::string Schermo(const std::map<int, std::string>& rows) {
  std::string out;
  for (int r = 1; r <= 24; ++r) {
    auto it = rows.find(r);
    std::string row = it != rows.end() ? it->second : "";
    std::size_t len = text::Length(row);
    if (len < 80) row += std::string(80 - len, ' ');
    out += row + "\r\n";
  }
  return out;
}

inline void ResetProcessState() {
  StatoSessione.clear();
  IndicatoreConnessione = 0;
  FlagConnesso = 0;
  UltimoErrore.clear();
  TestoSchermo.clear();
  for (std::string* s : {&GL_ESITO, &GL_STATUS, &GL_BLOCCO, &TipoPratica, &CodicePrenotazione,
                         &CausaleDiRitorno, &TargaDiRitorno, &CFdiRitorno, &CICdiRitorno, &DomandaDiRitorno,
                         &CodiceImpresaDiRitorno, &TelaioDiRitorno, &BufferStampa}) {
    s->clear();
  }
}

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.path().string();
    WriteConfig("127.0.0.1", "2323");
    ::setenv("FENDRIX_CAPTURE_DIR", (root_ + "/capture").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    platform::SetTimeScale(0.01);
    ResetProcessState();
    SetMessageBoxSink([this](const ShownBox& box) { boxes_.push_back(box); });
  }

  void TearDown() override {
    frmViewTelnet::Scarica();
    platform::Pump();
    SetMessageBoxSink(nullptr);
  }

  void WriteConfig(const std::string& host, const std::string& port) {
    dir_.Write("registry.reg",
               "Windows Registry Editor Version 5.00\r\n\r\n"
               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmoria\\Fendrix]\r\n\"RootPath\"=\"" +
                   root_ + "\"\r\n");
    dir_.Write("Fendrix.ini", "[PRENOTA]\r\nHostAddress=" + host + "\r\nHostPort=" + port + "\r\n");
    ::setenv("FENDRIX_REGISTRY", dir_.File("registry.reg").c_str(), 1);
  }

  TempDir dir_;
  std::string root_;
  std::vector<ShownBox> boxes_;
};

}  // namespace fendrix::testing
