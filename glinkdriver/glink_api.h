// The client side of the emulator's automation interface: creating the automation object starts the
// emulator program with one end of a socket pair and opens a D-Bus peer connection over it; each role
// of GlinkApi is one method call (bounded by kCallTimeoutMs); events arrive from the caller's GLib
// main context as onGlinkEvent signals. A failed call throws GlinkError with the emulator's text.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "gorvin/Gorvin.h"

namespace fendrix::gorvin {

class GlinkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct GlPosition {
  int col = 1;
  int row = 1;
};

class GlinkApi {
 public:
  static constexpr int kCallTimeoutMs = 10000;
  static constexpr int kStartTimeoutMs = 10000;

  // Starts `program` and connects to it; throws GlinkError when it cannot be started or does not
  // answer within kStartTimeoutMs (real time; the process is ended then).
  static std::unique_ptr<GlinkApi> Create(const std::string& program);
  ~GlinkApi();
  GlinkApi(const GlinkApi&) = delete;
  GlinkApi& operator=(const GlinkApi&) = delete;

  std::function<void(const GlinkEvent&)> onEvent;
  // The emulator went away (its end of the connection closed).
  std::function<void()> onClosed;

  pid_t Pid() const { return pid_; }
  bool Closed() const;

  std::uint32_t CreateSessionDescription(const std::string& name, int a, int b, const std::string& host);
  void AddSetting(std::uint32_t id, const std::string& line);
  void ApplySessionDescription(std::uint32_t id);
  static GlPosition MakePosition(int col, int row) { return {col, row}; }
  void SelectConfiguration(const std::string& name);
  void Start();
  void SetEventMask(int mask);
  void Connect();
  void Show(bool visible);
  std::optional<GlPosition> FindText(const std::string& text, GlPosition from, int cells);
  void Type(const std::string& text);
  void PressKey(int code);
  void ExecuteCommand(const std::string& line);
  std::string GetText(GlPosition from, GlPosition to);
  GlPosition GetCursor();

  struct Impl;

 private:
  GlinkApi() = default;
  std::unique_ptr<Impl> impl_;
  pid_t pid_ = 0;
};

}  // namespace fendrix::gorvin
