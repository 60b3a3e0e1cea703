// The telnet client component the host session talks through: connect, send, receive, close, and
// three events raised from the event loop (State after every change of state, Receive when data has
// arrived, Error on a failure). Bytes on the wire are the host's 8-bit Latin-1.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace fendrix::platform {

// Connection states as the session reads them.
enum TelnetState : int { kTelnetClosed = 0, kTelnetConnecting = 1, kTelnetConnected = 2, kTelnetFailed = 3 };

class TelnetClient {
 public:
  virtual ~TelnetClient() = default;

  virtual void SetTerminalType(const std::string& type) = 0;
  virtual std::string TerminalType() const = 0;
  virtual int State() const = 0;

  // Starts connecting; the outcome arrives as State (and Error) events from the loop.
  virtual void Connect(const std::string& host, std::uint16_t port) = 0;
  virtual void Close() = 0;

  // Sends the text unchanged (no line ending added), UTF-8 in, Latin-1 on the wire, IAC doubled.
  virtual void Send(const std::string& text) = 0;

  // The host's bytes (Latin-1, telnet commands removed) that arrived since the last call.
  virtual std::string Receive() = 0;

  std::function<void()> OnState;
  std::function<void()> OnReceive;
  std::function<void(std::int32_t number, const std::string& description)> OnError;
};

// The real component: libtelnet over a non-blocking socket, a source of the event loop.
std::unique_ptr<TelnetClient> MakeTelnetClient();

}  // namespace fendrix::platform
