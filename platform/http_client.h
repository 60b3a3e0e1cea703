// HTTP transfers for the STA web-service client, over libcurl's multi interface and the process event
// loop: waiting for a transfer is one pass of that loop whose poll also covers the transfer's sockets,
// so the reply wakes the wait at once and every other event of the loop runs meanwhile.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace fendrix::platform {

// The roles the STA client needs of a transfer control: start a POST with a header block, ask whether it
// still runs, read the reply's header block and read its body in chunks. Tests put a fake in its place.
class HttpTransfer {
 public:
  virtual ~HttpTransfer() = default;

  // Starts a POST of `body` to `url`; a transfer still running is abandoned first. `headerBlock` holds
  // "Name: value" lines, each ended by CR LF. At most `maxBody` bytes of the reply body are kept: once
  // that many have arrived the transfer stops, and BodyCapped() tells so.
  virtual void StartPost(const std::string& url, const std::string& body, const std::string& headerBlock,
                         std::size_t maxBody) = 0;

  // True while the transfer runs. One pass of the event loop: waits (20 ms at most) for the transfer
  // or any other source of the loop to become ready and runs what is ready, so that a polling loop
  // neither spins nor needs a pass of its own; Post() from another thread ends the wait at once.
  virtual bool StillExecuting() = 0;

  // The reply's final header block: the status line and the header lines, each ended by CR LF; empty
  // when no reply came (refused connection, reply without headers, time-out before the status line).
  virtual std::string HeaderBlock() = 0;

  // The next `count` bytes of the reply body, fewer at its end, empty once the body is exhausted.
  virtual std::string GetChunk(std::size_t count) = 0;

  // Abandons a running transfer (nothing happens when none runs).
  virtual void Cancel() = 0;

  // The body reached the `maxBody` of StartPost and the rest of the reply was not read.
  virtual bool BodyCapped() const = 0;

  // Why a transfer broke off after its status line had arrived (body cut short, time-out, reset), or
  // empty when the reply arrived whole, was capped, or never started.
  virtual std::string FailureText() const = 0;
};

struct HttpTimeouts {
  int connectMs = 60000;  // to open the connection
  int idleMs = 60000;     // without a single byte of the reply
};

// The libcurl transfer. Time-outs are in program time (scaled by FENDRIX_TIME_SCALE); the idle time-out
// is checked by StillExecuting(), the only place that waits for a transfer.
std::unique_ptr<HttpTransfer> MakeHttpTransfer(HttpTimeouts timeouts = {});

}  // namespace fendrix::platform
