// The stand-in emulator's session: a telnet line with a VT220 screen to the MCTC host, the session
// configuration it was given, the printouts the host sends through the VT220 printer controller, and
// the events it raises. Everything runs on the process's event loop; the automation interface
// (bus_service) calls these operations and forwards the events.
//
// The turn. A VT220 line has no block-mode turn, so the emulator keeps one of its own: the host holds
// the turn from the moment the line opens and from every transmit key, and hands it back once it has
// written something and then stayed silent for kQuietMs (event 7 "TURNO OK"). A host that has not
// handed it back after kTurnTimeoutMs loses it (event 6 "TURN KO"). Typed characters and their echo
// do not move the turn. Both times are program time (FENDRIX_TIME_SCALE).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/event_loop.h"
#include "platform/telnet_client.h"
#include "platform/vt220.h"

namespace fendrix::glinksim {

struct Evento {
  int code = 0;
  int number = 0;
  std::string text;
};

// A refused operation; the text is what the automation client gets.
class ErroreEmulatore : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Emulatore {
 public:
  static constexpr int kQuietMs = 300;
  static constexpr int kTurnTimeoutMs = 15000;
  static constexpr std::size_t kMaxPrintout = 4u << 20;

  // folder: where the session files are (the emulator's installation folder).
  explicit Emulatore(std::string folder, std::function<std::unique_ptr<platform::TelnetClient>()> makeTelnet =
                                             platform::MakeTelnetClient);
  ~Emulatore();
  Emulatore(const Emulatore&) = delete;
  Emulatore& operator=(const Emulatore&) = delete;

  std::function<void(const Evento&)> OnEvento;

  std::uint32_t CreateSessionDescription(const std::string& name, int a, int b, const std::string& host);
  void AddSetting(std::uint32_t id, const std::string& line);
  void ApplySessionDescription(std::uint32_t id);
  void SelectConfiguration(const std::string& name);
  void Start();
  // 0 lets every event through; otherwise bit n lets code n through (bit 31: code 99).
  void SetEventMask(int mask);
  void Connect();
  void Show(bool visible);
  // Looks for text over `cells` cells of the 1920 (row by row) from column col, row row; the
  // position (column, row) where it starts.
  std::optional<std::pair<int, int>> FindText(const std::string& text, int col, int row, int cells) const;
  void Type(const std::string& text);
  void PressKey(int code);
  void ExecuteCommand(const std::string& line);
  // The cells from (col1,row1) to (col2,row2) inclusive, row by row, without line breaks.
  std::string GetText(int col1, int row1, int col2, int row2) const;
  std::pair<int, int> GetCursor() const;  // (column, row), 1-based
  // Ends the session: the line is closed and "STOPPED" raised.
  void Stop();

  bool Visible() const { return visible_; }
  std::uint8_t ConfigByte(std::size_t index) const;
  void SetConfigByte(std::size_t index, int value);
  const std::string& TerminalType() const { return terminalType_; }

 private:
  struct Description {
    std::string host;
    std::vector<std::string> settings;
  };
  enum class Line { kDown, kOpening, kUp };

  void Emit(int code, int number, const std::string& text);
  void OnTelnetState();
  void OnTelnetReceive();
  void Scan(std::string bytes);
  void EndPrintout();
  void AwaitTurn();
  void NoteHostOutput();
  void StopTurn();
  void RequireLine() const;
  std::string PrintFilePath() const;

  std::string folder_;
  std::function<std::unique_ptr<platform::TelnetClient>()> makeTelnet_;
  std::unique_ptr<platform::TelnetClient> telnet_;
  platform::Vt220 screen_;
  std::vector<std::uint8_t> config_;
  std::string configName_;
  std::string printFileSetting_;  // "PD" of the configuration's INI file
  std::map<std::uint32_t, Description> descriptions_;
  std::uint32_t nextDescription_ = 1;
  std::string host_;  // host of the applied description ("host" or "host:port")
  std::string terminalType_ = "VT220";
  bool started_ = false;
  bool visible_ = false;
  int eventMask_ = 0;
  Line line_ = Line::kDown;
  std::optional<std::pair<int, std::string>> lineError_;
  bool awaitingTurn_ = false;
  platform::SourceId quietTimer_ = 0;
  platform::SourceId turnTimer_ = 0;
  std::string pending_;  // host bytes held back: they may start a printer-controller sequence
  bool printing_ = false;
  std::string printout_;
};

}  // namespace fendrix::glinksim
