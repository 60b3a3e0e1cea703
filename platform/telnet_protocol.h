// The telnet protocol of the host connection, without a socket: bytes from the wire go in, the
// host's data, the replies owed to the host and protocol errors come out. Options: the host may
// echo (WILL ECHO) and suppress go-ahead (WILL SGA); we send our terminal type when asked
// (DO TTYPE, SB TTYPE SEND); every other option is refused.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

struct telnet_t;
union telnet_event_t;

namespace fendrix::platform {

class TelnetProtocol {
 public:
  TelnetProtocol();
  ~TelnetProtocol();
  TelnetProtocol(const TelnetProtocol&) = delete;
  TelnetProtocol& operator=(const TelnetProtocol&) = delete;

  void SetTerminalType(const std::string& type) { terminalType_ = type; }
  const std::string& TerminalType() const { return terminalType_; }

  // Parses bytes read from the socket; any split of the stream gives the same result. After a
  // fatal fault (for instance compressed data that does not inflate) input is ignored.
  void Receive(std::string_view wire);
  bool Broken() const { return broken_; }

  // Sends the host's 8-bit bytes as data (IAC doubled).
  void SendData(std::string_view bytes);

  // The host's data bytes, telnet commands removed and the NUL of a CR NUL pair (a bare carriage
  // return in the network virtual terminal) dropped.
  std::function<void(std::string_view)> onData;
  // Bytes to write to the socket (data and negotiation replies).
  std::function<void(std::string_view)> onSend;
  // A protocol fault of the host's stream; fatal when the stream cannot be parsed any further.
  std::function<void(bool fatal, const std::string& message)> onError;

 private:
  static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* user);

  void Data(std::string_view data);

  telnet_t* telnet_ = nullptr;
  std::string terminalType_ = "VT220";
  bool afterCr_ = false;
  bool broken_ = false;  // the last data byte was CR: a NUL right after it is padding
};

}  // namespace fendrix::platform
