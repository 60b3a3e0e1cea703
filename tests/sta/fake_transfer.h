// A scripted transfer for unit tests of the client: the reply it gives and what it was asked to send.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/event_loop.h"
#include "platform/http_client.h"

namespace fendrix::sta::testing {

struct FakeExchange {
  // The reply.
  std::string headers = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n";
  std::string body;
  bool neverEnds = false;  // the transfer keeps running until cancelled
  // What the client did.
  std::vector<std::string> urls, bodies;
  std::string headerBlock;
  std::size_t maxBody = 0;
  int chunksRead = 0;
  bool cancelled = false;
};

class FakeTransfer : public platform::HttpTransfer {
 public:
  explicit FakeTransfer(std::shared_ptr<FakeExchange> x) : x_(std::move(x)) {}
  void StartPost(const std::string& url, const std::string& body, const std::string& headerBlock,
                 std::size_t maxBody) override {
    x_->urls.push_back(url);
    x_->bodies.push_back(body);
    x_->headerBlock = headerBlock;
    x_->maxBody = maxBody;
    running_ = true;
    pos_ = 0;
  }
  // As the real transfer does, each call is one pass of the event loop.
  bool StillExecuting() override {
    if (!running_) return false;
    platform::Pump();
    if (!x_->neverEnds) running_ = false;
    return true;
  }
  std::string HeaderBlock() override { return x_->headers; }
  std::string GetChunk(std::size_t count) override {
    std::size_t end = std::min(x_->body.size(), x_->maxBody);
    std::string chunk = x_->body.substr(std::min(pos_, end), std::min(count, end - std::min(pos_, end)));
    pos_ += chunk.size();
    ++x_->chunksRead;
    return chunk;
  }
  void Cancel() override {
    if (running_) x_->cancelled = true;
    running_ = false;
  }
  bool BodyCapped() const override { return x_->body.size() > x_->maxBody; }
  std::string FailureText() const override { return ""; }

 private:
  std::shared_ptr<FakeExchange> x_;
  bool running_ = false;
  std::size_t pos_ = 0;
};

}  // namespace fendrix::sta::testing
