// The one event loop of a process (the GLib default main context) and the one clock.
// Every wait of the session is a loop of Sleep() and Pump(); sockets, timers and HTTP transfers are
// sources of this loop, so their events arrive exactly inside those waits.
#pragma once

#include <chrono>
#include <functional>

namespace fendrix::platform {

// Let pending events run: dispatch everything that is ready, without blocking.
void Pump();

// Block for ms milliseconds of the program's time (scaled by FENDRIX_TIME_SCALE).
void Sleep(int ms);

// The factor read once from FENDRIX_TIME_SCALE (default 1; values <= 0 or unreadable give 1).
double TimeScale();

// ms scaled by the time scale, at least 0.
std::chrono::microseconds Scaled(int ms);

// Override the scale (tests and benchmarks).
void SetTimeScale(double scale);

using SourceId = unsigned int;

enum IoCondition : unsigned { kIoIn = 1, kIoOut = 4, kIoErr = 8, kIoHup = 16 };

// Calls `handler` from the loop whenever `fd` is ready for what `conditions` asks (IoCondition bits).
// The handler gets the conditions seen and returns false to remove the watch.
SourceId WatchFd(int fd, unsigned conditions, std::function<bool(unsigned)> handler);

// Calls `handler` from the loop after `ms` (scaled) and again every `ms` while it returns true.
SourceId AddTimer(int ms, std::function<bool()> handler);

// Calls `handler` once from the loop as soon as it runs; safe to call from any thread.
void Post(std::function<void()> handler);

// Removes a watch or timer; 0 and already-removed ids are ignored.
void RemoveSource(SourceId id);

}  // namespace fendrix::platform
