#include "platform/http_client.h"

#include <curl/curl.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

#include "platform/event_loop.h"

namespace fendrix::platform {
namespace {

// Longest a polling loop waits in one StillExecuting() when nothing at all becomes ready.
constexpr guint kGuardMs = 20;

void GlobalInit() {
  static const bool done = (curl_global_init(CURL_GLOBAL_DEFAULT), true);
  (void)done;
}

class CurlTransfer final : public HttpTransfer {
 public:
  explicit CurlTransfer(HttpTimeouts timeouts) : timeouts_(timeouts) {
    GlobalInit();
    multi_ = curl_multi_init();
    easy_ = curl_easy_init();
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlTransfer::OnSocket);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlTransfer::OnTimer);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlTransfer::OnBody);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &CurlTransfer::OnHeader);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  }

  ~CurlTransfer() override {
    Cancel();
    curl_easy_cleanup(easy_);
    curl_multi_cleanup(multi_);  // closes cached connections; may still call OnSocket/OnTimer
    if (headers_ != nullptr) curl_slist_free_all(headers_);
  }

  void StartPost(const std::string& url, const std::string& body, const std::string& headerBlock,
                 std::size_t maxBody) override {
    Cancel();
    body_.clear();
    headerBlock_.clear();
    headersDone_ = false;
    readPos_ = 0;
    capped_ = false;
    failure_.clear();
    maxBody_ = maxBody;

    if (headerBlock != lastHeaderBlock_ || headers_ == nullptr) {
      if (headers_ != nullptr) curl_slist_free_all(headers_);
      headers_ = nullptr;
      std::size_t start = 0;
      while (start < headerBlock.size()) {
        std::size_t end = headerBlock.find("\r\n", start);
        if (end == std::string::npos) end = headerBlock.size();
        if (end > start)
          headers_ = curl_slist_append(headers_, headerBlock.substr(start, end - start).c_str());
        start = end + 2;
      }
      // No "Expect: 100-continue" round trip: the service answers the request as a whole.
      headers_ = curl_slist_append(headers_, "Expect:");
      lastHeaderBlock_ = headerBlock;
    }

    curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy_, CURLOPT_COPYPOSTFIELDS, body.data());
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::max<long long>(1, Scaled(timeouts_.connectMs).count() / 1000)));
    running_ = true;
    lastActivity_ = std::chrono::steady_clock::now();
    curl_multi_add_handle(multi_, easy_);
    // Start at once (connect, or send on a kept-alive connection) rather than at the next loop pass.
    int stillRunning = 0;
    curl_multi_socket_action(multi_, CURL_SOCKET_TIMEOUT, 0, &stillRunning);
    CheckDone();
  }

  bool StillExecuting() override {
    if (!running_) return false;
    WaitForLoop();
    if (deadline_ >= 0 && g_get_monotonic_time() >= deadline_) {
      deadline_ = -1;
      int stillRunning = 0;
      curl_multi_socket_action(multi_, CURL_SOCKET_TIMEOUT, 0, &stillRunning);
      CheckDone();
    }
    // A reply that sends nothing for the idle time is given up.
    if (running_ && std::chrono::steady_clock::now() - lastActivity_ > Scaled(timeouts_.idleMs)) {
      Cancel();
      if (headersDone_) {
        failure_ = "Timeout was reached";
      } else {
        headerBlock_.clear();
      }
    }
    return running_;
  }

  std::string HeaderBlock() override { return headerBlock_; }

  std::string GetChunk(std::size_t count) override {
    std::size_t n = std::min(count, body_.size() - readPos_);
    std::string chunk = body_.substr(readPos_, n);
    readPos_ += n;
    return chunk;
  }

  void Cancel() override {
    if (!running_) return;
    curl_multi_remove_handle(multi_, easy_);
    running_ = false;
  }

  bool BodyCapped() const override { return capped_; }
  std::string FailureText() const override { return failure_; }

 private:
  static int OnSocket(CURL*, curl_socket_t fd, int what, void* self, void*) {
    static_cast<CurlTransfer*>(self)->Watch(fd, what);
    return 0;
  }

  static int OnTimer(CURLM*, long timeoutMs, void* self) {
    auto* t = static_cast<CurlTransfer*>(self);
    t->deadline_ = timeoutMs < 0 ? -1 : g_get_monotonic_time() + timeoutMs * 1000;
    return 0;
  }

  static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<CurlTransfer*>(self);
    t->lastActivity_ = std::chrono::steady_clock::now();
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {  // a new status line: redirects and interim replies start over
      t->headerBlock_.clear();
      t->headersDone_ = false;
    }
    if (line == "\r\n" || line == "\n") {
      t->headersDone_ = true;
    } else {
      t->headerBlock_.append(line);
    }
    return size * count;
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<CurlTransfer*>(self);
    t->lastActivity_ = std::chrono::steady_clock::now();
    std::size_t n = size * count;
    std::size_t room = t->maxBody_ - t->body_.size();
    if (n > room) {
      t->body_.append(data, room);
      t->capped_ = true;
      return room;  // less than offered: curl stops the transfer here
    }
    if (t->body_.empty()) {
      // The announced length, up to the cap, is taken at once.
      curl_off_t length = -1;
      curl_easy_getinfo(t->easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      if (length > 0) t->body_.reserve(std::min(t->maxBody_, static_cast<std::size_t>(length)));
    }
    if (t->body_.size() + n > t->body_.capacity()) {
      // Grow by doubling, but never past the cap: a capped reply costs its cap, not twice that.
      t->body_.reserve(std::min(t->maxBody_, std::max(2 * t->body_.capacity(), t->body_.size() + n)));
    }
    t->body_.append(data, n);
    return n;
  }

  // One pass of the event loop that also waits for the transfer's sockets: one poll over the loop's
  // descriptors and curl's, so a reply wakes the wait at once and the loop's other events (a Post from
  // another thread, timers, other sockets) run meanwhile. The poll ends no later than curl's timer or
  // the guard. When another thread owns the loop, only curl's sockets are polled, for the guard at most.
  void WaitForLoop() {
    GMainContext* context = g_main_context_get_thread_default();  // as Pump() does
    if (context == nullptr) context = g_main_context_default();
    bool owner = g_main_context_acquire(context);
    gint priority = 0;
    gint timeout = -1;
    gint count = 0;
    if (owner) {
      g_main_context_prepare(context, &priority);
      while ((count = g_main_context_query(context, priority, &timeout, pollFds_.data(),
                                           static_cast<gint>(pollFds_.size()))) >
             static_cast<gint>(pollFds_.size())) {
        pollFds_.resize(static_cast<std::size_t>(count));
      }
    }
    pollFds_.resize(std::max(pollFds_.size(), static_cast<std::size_t>(count) + watches_.size()));
    std::size_t total = static_cast<std::size_t>(count);
    for (auto [fd, events] : watches_) pollFds_[total++] = GPollFD{fd, events, 0};

    gint limit = static_cast<gint>(kGuardMs);
    if (deadline_ >= 0) {
      limit =
          static_cast<gint>(std::clamp<gint64>((deadline_ - g_get_monotonic_time() + 999) / 1000, 0, limit));
    }
    if (timeout < 0 || timeout > limit) timeout = limit;
    GPollFunc poll = owner ? g_main_context_get_poll_func(context) : g_poll;
    poll(pollFds_.data(), static_cast<guint>(total), timeout);

    // Copied out first: dispatching may start or end transfers and so change the list.
    std::vector<std::pair<curl_socket_t, int>> ready;
    for (std::size_t i = static_cast<std::size_t>(count); i < total; ++i) {
      int flags = 0;
      if (pollFds_[i].revents & (G_IO_IN | G_IO_HUP)) flags |= CURL_CSELECT_IN;
      if (pollFds_[i].revents & G_IO_OUT) flags |= CURL_CSELECT_OUT;
      if (pollFds_[i].revents & (G_IO_ERR | G_IO_NVAL)) flags |= CURL_CSELECT_ERR;
      if (flags != 0) ready.emplace_back(pollFds_[i].fd, flags);
    }
    if (owner) {
      if (g_main_context_check(context, priority, pollFds_.data(), count)) g_main_context_dispatch(context);
      g_main_context_release(context);
    }
    int running = 0;
    for (auto [fd, flags] : ready) curl_multi_socket_action(multi_, fd, flags, &running);
    CheckDone();
  }

  void Watch(curl_socket_t fd, int what) {
    if (what == CURL_POLL_REMOVE) {
      watches_.erase(fd);
      return;
    }
    unsigned short events = G_IO_ERR | G_IO_HUP;
    if (what & CURL_POLL_IN) events |= G_IO_IN;
    if (what & CURL_POLL_OUT) events |= G_IO_OUT;
    watches_[fd] = events;
  }

  void CheckDone() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
      if (msg->msg != CURLMSG_DONE || msg->easy_handle != easy_) continue;
      CURLcode rc = msg->data.result;
      bool stoppedAtCap = capped_ && rc == CURLE_WRITE_ERROR;
      if (rc != CURLE_OK && !stoppedAtCap) {
        if (headersDone_) {
          failure_ = curl_easy_strerror(rc);
        } else {
          headerBlock_.clear();  // no whole reply head: as if no reply came
        }
      }
      curl_multi_remove_handle(multi_, easy_);
      running_ = false;
    }
  }

  HttpTimeouts timeouts_;
  CURLM* multi_ = nullptr;
  CURL* easy_ = nullptr;
  curl_slist* headers_ = nullptr;
  std::string lastHeaderBlock_;
  std::map<curl_socket_t, unsigned short> watches_;  // curl's sockets and the conditions it waits for
  gint64 deadline_ = -1;                             // curl's timer (monotonic microseconds), -1 for none
  std::vector<GPollFD> pollFds_ = std::vector<GPollFD>(16);
  bool running_ = false;
  std::chrono::steady_clock::time_point lastActivity_;
  std::string headerBlock_;
  bool headersDone_ = false;
  std::string body_;
  std::size_t readPos_ = 0;
  std::size_t maxBody_ = 0;
  bool capped_ = false;
  std::string failure_;
};

}  // namespace

std::unique_ptr<HttpTransfer> MakeHttpTransfer(HttpTimeouts timeouts) {
  return std::make_unique<CurlTransfer>(timeouts);
}

}  // namespace fendrix::platform
