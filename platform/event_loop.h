// The one event loop of a process (the GLib default main context) and the one clock.
// Every wait of the session is a loop of passes: PumpFor(ms) sleeps the pass's length while the loop
// runs what arrives (or Pump() then Sleep()); sockets, timers and HTTP transfers are sources of this
// loop, so their events arrive exactly inside those waits.
#pragma once

#include <chrono>
#include <functional>

namespace fendrix::platform {

// Let pending events run: dispatch everything that is ready, without blocking. The loop is the calling
// thread's thread-default main context when it pushed one, else the default one. Bounded: it returns
// after kPumpBudget of real time even when a source is always ready (a host flooding us), and a Pump
// run from inside an event handler nested kPumpMaxDepth deep returns at once.
void Pump();
inline constexpr std::chrono::milliseconds kPumpBudget{20};
inline constexpr int kPumpMaxDepth = 3;

// Block for ms milliseconds of the program's time (scaled by FENDRIX_TIME_SCALE).
void Sleep(int ms);

// One pass of a wait: let pending events run, then sleep ms of the program's time while events run as
// they arrive. The pass lasts its length, as Pump() then Sleep(ms) would, but costs one poll when
// nothing arrives instead of a poll and a sleep, and host data is taken as it comes rather than after
// the sleep. A pass ends early only when an interruption is asked for. Nested kPumpMaxDepth deep in
// event handlers it only sleeps, as Pump() would return at once there.
void PumpFor(int ms);
// How many passes PumpFor has run in this process (benchmarks set the same number of bare sleeps
// beside them, to tell the program's own work from the cost of the sleeps themselves).
unsigned long long PassCount();

// The factor read once from FENDRIX_TIME_SCALE (default 1; values <= 0 or unreadable give 1).
double TimeScale();

// ms scaled by the time scale, at least 0.
std::chrono::microseconds Scaled(int ms);

// Override the scale (tests and benchmarks).
void SetTimeScale(double scale);

// The time bound of a wait of `passes` passes of `ms` each: the passes' own time (scaled) plus an
// allowance of kPassAllowance (real time) per pass for the work between sleeps, plus kWaitSlack once
// (a busy machine may not run us, or the host, for a while). A wait ends when its
// passes are counted or this bound is past, whichever comes first, so a host that keeps every pass
// busy cannot stretch it; an asked-for interruption ends it at once.
class WaitBound {
 public:
  WaitBound(int passes, int ms);
  bool Over() const;

 private:
  std::chrono::steady_clock::time_point deadline_;
};
inline constexpr std::chrono::microseconds kPassAllowance{2000};
inline constexpr std::chrono::milliseconds kWaitSlack{2000};

// Interruption (a signal to a command line): every wait ends at its next pass while it is asked for.
// Safe from a signal handler.
void RequestInterruption(int signal);
bool Interrupted();
int InterruptionSignal();  // the signal that asked, 0 when none
void ClearInterruption();

using SourceId = unsigned int;

enum IoCondition : unsigned { kIoIn = 1, kIoOut = 4, kIoErr = 8, kIoHup = 16 };

// Calls `handler` from the loop whenever `fd` is ready for what `conditions` asks (IoCondition bits).
// The handler gets the conditions seen and returns false to remove the watch. A `reentrant` watch
// stays in the loop's poll while its handler runs, so a Pump inside the handler may call it again
// (for a handler that can take that); otherwise the loop takes it out of the poll and back each
// time, which costs two wake-ups of the loop per call.
SourceId WatchFd(int fd, unsigned conditions, std::function<bool(unsigned)> handler, bool reentrant = false);

// Calls `handler` from the loop after `ms` (scaled) and again every `ms` while it returns true.
SourceId AddTimer(int ms, std::function<bool()> handler);

// Calls `handler` once from the loop as soon as it runs; safe to call from any thread.
void Post(std::function<void()> handler);

// Removes a watch or timer; 0 and already-removed ids are ignored.
void RemoveSource(SourceId id);

}  // namespace fendrix::platform
