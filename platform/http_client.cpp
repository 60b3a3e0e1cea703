#include "platform/http_client.h"

#include <curl/curl.h>
#include <glib-unix.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <map>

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
    RemoveTimer();
    for (auto& [fd, id] : watches_) g_source_remove(id);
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
        if (end > start) headers_ = curl_slist_append(headers_, headerBlock.substr(start, end - start).c_str());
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
    // Block in the loop until a socket of the transfer, a timer or any other event is ready (a Post from
    // another thread wakes it too), but never longer than the guard.
    if (guard_ == 0) {
      guard_ = g_timeout_add(kGuardMs, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    }
    g_main_context_iteration(g_main_context_default(), TRUE);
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
    RemoveGuard();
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
    t->RemoveTimer();
    if (timeoutMs >= 0) {
      t->timer_ = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(timeoutMs),
                                     &CurlTransfer::OnTimeout, t, nullptr);
    }
    return 0;
  }

  static gboolean OnTimeout(gpointer self) {
    auto* t = static_cast<CurlTransfer*>(self);
    t->timer_ = 0;
    int running = 0;
    curl_multi_socket_action(t->multi_, CURL_SOCKET_TIMEOUT, 0, &running);
    t->CheckDone();
    return G_SOURCE_REMOVE;
  }

  static gboolean OnFdReady(gint fd, GIOCondition condition, gpointer self) {
    auto* t = static_cast<CurlTransfer*>(self);
    int flags = 0;
    if (condition & (G_IO_IN | G_IO_HUP)) flags |= CURL_CSELECT_IN;
    if (condition & G_IO_OUT) flags |= CURL_CSELECT_OUT;
    if (condition & G_IO_ERR) flags |= CURL_CSELECT_ERR;
    int running = 0;
    curl_multi_socket_action(t->multi_, fd, flags, &running);
    t->CheckDone();
    // When curl changed or dropped this watch meanwhile, the source is already destroyed.
    return G_SOURCE_CONTINUE;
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

  void Watch(curl_socket_t fd, int what) {
    auto it = watches_.find(fd);
    if (it != watches_.end()) {
      g_source_remove(it->second);
      watches_.erase(it);
    }
    if (what == CURL_POLL_REMOVE) return;
    unsigned condition = G_IO_ERR | G_IO_HUP;
    if (what & CURL_POLL_IN) condition |= G_IO_IN;
    if (what & CURL_POLL_OUT) condition |= G_IO_OUT;
    watches_[fd] = g_unix_fd_add_full(G_PRIORITY_DEFAULT, fd, static_cast<GIOCondition>(condition),
                                      &CurlTransfer::OnFdReady, this, nullptr);
  }

  void RemoveGuard() {
    if (guard_ != 0) g_source_remove(guard_);
    guard_ = 0;
  }

  void RemoveTimer() {
    if (timer_ != 0) g_source_remove(timer_);
    timer_ = 0;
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
      RemoveGuard();
    }
  }

  HttpTimeouts timeouts_;
  CURLM* multi_ = nullptr;
  CURL* easy_ = nullptr;
  curl_slist* headers_ = nullptr;
  std::string lastHeaderBlock_;
  std::map<curl_socket_t, guint> watches_;
  guint timer_ = 0;
  guint guard_ = 0;  // wakes the waiting loop now and then while a transfer runs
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
