// A scripted telnet component for the session's unit tests: it connects (or not) through State
// events, echoes typed text as a VT220 host does, answers each Enter with the next scripted screen
// and records every byte the session sent. Events arrive from the event loop, as the real ones do.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "common/text.h"
#include "platform/event_loop.h"
#include "platform/telnet_client.h"

namespace fendrix::testing {

// What the test scripts and observes; shared because the window owns the component itself.
struct FakeHost {
  static constexpr const char* kHangUp = "<hang up>";  // an onEnter reply: the host closes the line

  bool connects = true;             // false: the connection fails (state 3)
  bool echo = true;                 // echo typed text
  std::string greeting;             // written once connected
  std::deque<std::string> onEnter;  // one reply per Enter, in order
  std::string sent;                 // every byte the session sent
  std::string terminalType;
  std::string host;
  int port = 0;
  int connects_attempted = 0;
  int closes = 0;
  int state = platform::kTelnetClosed;
  std::string pending;  // bytes not yet taken by Receive()
};

class FakeTelnet : public platform::TelnetClient {
 public:
  explicit FakeTelnet(std::shared_ptr<FakeHost> host) : host_(std::move(host)) {}
  ~FakeTelnet() override { *alive_ = false; }

  void SetTerminalType(const std::string& type) override { host_->terminalType = type; }
  std::string TerminalType() const override { return host_->terminalType; }
  int State() const override { return host_->state; }

  void Connect(const std::string& host, std::uint16_t port) override {
    host_->host = host;
    host_->port = port;
    ++host_->connects_attempted;
    SetState(platform::kTelnetConnecting);
    Later([this] {
      SetState(host_->connects ? platform::kTelnetConnected : platform::kTelnetFailed);
      if (host_->connects && !host_->greeting.empty()) HostWrites(host_->greeting);
    });
  }

  void Close() override {
    ++host_->closes;
    if (host_->state != platform::kTelnetClosed) SetState(platform::kTelnetClosed);
  }

  void Send(const std::string& text) override {
    host_->sent += text;
    if (host_->state != platform::kTelnetConnected) return;
    if (text == "\r") {
      if (!host_->onEnter.empty()) {
        std::string reply = host_->onEnter.front();
        host_->onEnter.pop_front();
        if (reply == FakeHost::kHangUp) {
          Drop();
        } else {
          HostWrites(reply);
        }
      }
    } else if (text == "\x05") {
      HostWrites("\x1b[1;1H");
    } else if (host_->echo) {
      HostWrites(text::Utf8ToLatin1(text));
    }
  }

  std::string Receive() override {
    std::string out;
    out.swap(host_->pending);
    return out;
  }

  // Host output, delivered as a Receive event from the loop.
  void HostWrites(const std::string& bytes) {
    host_->pending += bytes;
    Later([this] {
      if (OnReceive) OnReceive();
    });
  }

  // The host drops the line.
  void Drop() {
    Later([this] { SetState(platform::kTelnetClosed); });
  }

 private:
  void SetState(int s) {
    host_->state = s;
    if (OnState) OnState();
  }
  template <typename F>
  void Later(F f) {
    std::weak_ptr<bool> alive = alive_;
    platform::Post([alive, f] {
      if (auto a = alive.lock(); a && *a) f();
    });
  }

  std::shared_ptr<FakeHost> host_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace fendrix::testing
