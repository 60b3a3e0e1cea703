/*
 * Wraps a libtelnet parser so socket bytes go in through Receive and come out through the onData,
 * onSend and onError callbacks, all called from inside OnEvent while libtelnet works. Data also
 * strips the NUL of each CR NUL pair, and remembers a trailing CR so a pair split across two reads
 * is still caught.
 */
#include "platform/telnet_protocol.h"

#include <libtelnet.h>

namespace fendrix::platform {
namespace {

// us: our answer to the host's DO; him: our answer to the host's WILL. Options not listed are
// refused by libtelnet (WONT / DONT).
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WILL, TELNET_DONT},
    {-1, 0, 0},
};

}  // namespace

// `this` is libtelnet's user pointer, which OnEvent casts back; copying is deleted, so that
// pointer cannot be shared.
TelnetProtocol::TelnetProtocol() { telnet_ = telnet_init(kOptions, &TelnetProtocol::OnEvent, 0, this); }

TelnetProtocol::~TelnetProtocol() {
  if (telnet_ != nullptr) telnet_free(telnet_);
}

void TelnetProtocol::Receive(std::string_view wire) {
  // Once a fatal error has set broken_, the rest of the stream is dropped.
  if (telnet_ == nullptr || wire.empty() || broken_) return;
  telnet_recv(telnet_, wire.data(), wire.size());
}

void TelnetProtocol::SendData(std::string_view bytes) {
  if (telnet_ == nullptr || bytes.empty()) return;
  telnet_send(telnet_, bytes.data(), bytes.size());
}

void TelnetProtocol::Data(std::string_view data) {
  if (data.empty()) return;
  std::size_t start = 0;
  if (afterCr_ && data[0] == '\0') start = 1;
  // For "a\r\0b": i=1 matches, so "a\r" is passed on, start becomes 3, and "b" follows at the end.
  for (std::size_t i = start; i + 1 < data.size(); ++i) {
    if (data[i] == '\r' && data[i + 1] == '\0') {
      if (onData) onData(data.substr(start, i + 1 - start));
      start = i + 2;
      ++i;
    }
  }
  // A chunk ending in CR sets afterCr_, so a NUL that opens the next chunk is skipped.
  afterCr_ = data.back() == '\r' && start < data.size();
  if (start < data.size() && onData) onData(data.substr(start));
}

void TelnetProtocol::OnEvent(telnet_t* telnet, telnet_event_t* event, void* user) {
  auto* self = static_cast<TelnetProtocol*>(user);
  switch (event->type) {
    case TELNET_EV_DATA:
      self->Data(std::string_view(event->data.buffer, event->data.size));
      break;
    case TELNET_EV_SEND:
      if (self->onSend) self->onSend(std::string_view(event->data.buffer, event->data.size));
      break;
    case TELNET_EV_TTYPE:
      if (event->ttype.cmd == TELNET_TTYPE_SEND) telnet_ttype_is(telnet, self->terminalType_.c_str());
      break;
    case TELNET_EV_WARNING:
    case TELNET_EV_ERROR:
      // Only errors are fatal; warnings still reach onError, with fatal false.
      if (event->type == TELNET_EV_ERROR) self->broken_ = true;
      if (self->onError)
        self->onError(event->type == TELNET_EV_ERROR,
                      event->error.msg ? event->error.msg : "telnet protocol error");
      break;
    default:  // negotiation outcomes and other commands need nothing from us
      break;
  }
}

}  // namespace fendrix::platform
