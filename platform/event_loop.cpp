#include "platform/event_loop.h"

#include <glib.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <vector>

namespace fendrix::platform {
namespace {

std::atomic<double> g_scale{-1.0};

double ReadScale() {
  const char* env = std::getenv("FENDRIX_TIME_SCALE");
  if (env == nullptr || *env == '\0') return 1.0;
  char* end = nullptr;
  double v = std::strtod(env, &end);
  if (end == env || !(v > 0.0)) return 1.0;
  return v;
}

struct FdWatch {
  std::function<bool(unsigned)> handler;
};

gboolean OnFdReady(GIOChannel*, GIOCondition condition, gpointer data) {
  auto* watch = static_cast<FdWatch*>(data);
  return watch->handler(static_cast<unsigned>(condition)) ? TRUE : FALSE;
}

struct Callback {
  std::function<bool()> handler;
};

gboolean OnTimer(gpointer data) { return static_cast<Callback*>(data)->handler() ? TRUE : FALSE; }

template <typename T>
void DeleteBox(gpointer data) {
  delete static_cast<T*>(data);
}

}  // namespace

double TimeScale() {
  double s = g_scale.load();
  if (s < 0) {
    s = ReadScale();
    g_scale.store(s);
  }
  return s;
}

void SetTimeScale(double scale) { g_scale.store(scale > 0 ? scale : 1.0); }

std::chrono::microseconds Scaled(int ms) {
  if (ms <= 0) return std::chrono::microseconds(0);
  return std::chrono::microseconds(static_cast<long long>(ms * 1000.0 * TimeScale()));
}

namespace {
// How deep Pump() and PumpFor() run inside event handlers of this thread.
thread_local int g_depth = 0;

// GLib's poll records are the system's: ppoll takes them as they are.
static_assert(sizeof(GPollFD) == sizeof(pollfd) && offsetof(GPollFD, revents) == offsetof(pollfd, revents));

struct Nesting {
  Nesting() { ++g_depth; }
  ~Nesting() { --g_depth; }
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;
};

void SleepUntil(std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero() || Interrupted()) return;
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
    g_usleep(static_cast<gulong>(std::max<long long>(us, 1)));
  }
}

// One round of the loop: prepare, one ppoll that waits no longer than `deadline` (nor than the loop's
// own next timer), check, dispatch. The caller owns the context.
void Round(GMainContext* context, std::vector<GPollFD>& fds, std::chrono::steady_clock::time_point deadline) {
  gint priority = 0;
  g_main_context_prepare(context, &priority);
  gint timeout = -1;
  gint count = 0;
  while ((count = g_main_context_query(context, priority, &timeout, fds.data(),
                                       static_cast<gint>(fds.size()))) > static_cast<gint>(fds.size())) {
    fds.resize(static_cast<std::size_t>(count));
  }
  auto left =
      std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() < 0) left = std::chrono::nanoseconds(0);
  if (timeout >= 0) left = std::min<std::chrono::nanoseconds>(left, std::chrono::milliseconds(timeout));
  timespec ts{static_cast<time_t>(left.count() / 1000000000), static_cast<long>(left.count() % 1000000000)};
  if (::ppoll(reinterpret_cast<pollfd*>(fds.data()), static_cast<nfds_t>(count), &ts, nullptr) < 0) {
    // A signal (an interruption) or a failure: nothing is ready this round.
    for (gint i = 0; i < count; ++i) fds[static_cast<std::size_t>(i)].revents = 0;
  }
  if (g_main_context_check(context, priority, fds.data(), count)) g_main_context_dispatch(context);
}

}  // namespace

namespace {
std::atomic<unsigned long long> g_passes{0};
}

// The calling thread's own context when it pushed one (a library caller serving objects from a
// thread of its own), else the process's default one.
GMainContext* CurrentContext() {
  GMainContext* context = g_main_context_get_thread_default();
  return context != nullptr ? context : g_main_context_default();
}

unsigned long long PassCount() { return g_passes.load(std::memory_order_relaxed); }

void PumpFor(int ms) {
  g_passes.fetch_add(1, std::memory_order_relaxed);
  const auto deadline = std::chrono::steady_clock::now() + Scaled(ms);
  GMainContext* context = CurrentContext();
  if (g_depth >= kPumpMaxDepth || !g_main_context_acquire(context)) {
    SleepUntil(deadline);
    return;
  }
  Nesting nesting;
  static thread_local std::vector<GPollFD> fds(16);
  // What is pending runs at once; then the pass sleeps in the poll and wakes only for what arrives.
  do {
    Round(context, fds, deadline);
  } while (!Interrupted() && std::chrono::steady_clock::now() < deadline);
  g_main_context_release(context);
}

void Pump() {
  if (g_depth >= kPumpMaxDepth) return;
  Nesting nesting;
  GMainContext* context = CurrentContext();
  // Bounded so that a source that is always ready cannot keep a wait from counting its passes.
  const auto end = std::chrono::steady_clock::now() + kPumpBudget;
  for (int i = 0; i < 10000 && g_main_context_iteration(context, FALSE); ++i) {
    if (std::chrono::steady_clock::now() >= end) break;
  }
}

WaitBound::WaitBound(int passes, int ms)
    : deadline_(std::chrono::steady_clock::now() + Scaled(passes * ms) +
                kPassAllowance * std::max(passes, 0) + kWaitSlack) {}

bool WaitBound::Over() const { return Interrupted() || std::chrono::steady_clock::now() >= deadline_; }

namespace {
volatile std::sig_atomic_t g_interruption = 0;
}

void RequestInterruption(int signal) { g_interruption = signal != 0 ? signal : -1; }
bool Interrupted() { return g_interruption != 0; }
int InterruptionSignal() { return g_interruption > 0 ? static_cast<int>(g_interruption) : 0; }
void ClearInterruption() { g_interruption = 0; }

void Sleep(int ms) {
  auto us = Scaled(ms).count();
  if (us > 0) g_usleep(static_cast<gulong>(us));
}

SourceId WatchFd(int fd, unsigned conditions, std::function<bool(unsigned)> handler, bool reentrant) {
  GIOChannel* channel = g_io_channel_unix_new(fd);
  GSource* source = g_io_create_watch(channel, static_cast<GIOCondition>(conditions));
  g_io_channel_unref(channel);
  g_source_set_callback(source, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(OnFdReady)),
                        new FdWatch{std::move(handler)}, DeleteBox<FdWatch>);
  g_source_set_can_recurse(source, reentrant ? TRUE : FALSE);
  SourceId id = g_source_attach(source, g_main_context_default());
  g_source_unref(source);
  return id;
}

SourceId AddTimer(int ms, std::function<bool()> handler) {
  auto interval = static_cast<guint>(std::max<long long>(1, Scaled(ms).count() / 1000));
  return g_timeout_add_full(G_PRIORITY_DEFAULT, interval, OnTimer, new Callback{std::move(handler)},
                            DeleteBox<Callback>);
}

void Post(std::function<void()> handler) {
  auto* cb = new Callback{[h = std::move(handler)]() {
    h();
    return false;
  }};
  GSource* source = g_idle_source_new();
  g_source_set_callback(source, OnTimer, cb, DeleteBox<Callback>);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
  // Another thread may be asleep in the loop's poll; the loop's own thread sees the source next round.
  if (!g_main_context_is_owner(g_main_context_default())) g_main_context_wakeup(g_main_context_default());
}

void RemoveSource(SourceId id) {
  if (id == 0) return;
  GSource* source = g_main_context_find_source_by_id(g_main_context_default(), id);
  if (source != nullptr) g_source_destroy(source);
}

}  // namespace fendrix::platform
