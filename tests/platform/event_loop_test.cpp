// A pass of a wait (PumpFor): it lasts its length, lets events run as they arrive rather than after
// the sleep, only sleeps when nested too deep in event handlers, and ends early on an interruption.
#include "platform/event_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

namespace fendrix::platform {
namespace {

using Clock = std::chrono::steady_clock;

class PumpForTest : public ::testing::Test {
 protected:
  void SetUp() override { SetTimeScale(1.0); }
  void TearDown() override { ClearInterruption(); }
};

TEST_F(PumpForTest, EventsRunAsTheyArriveAndThePassKeepsItsLength) {
  const auto start = Clock::now();
  Clock::time_point fired{};
  AddTimer(20, [&] {
    fired = Clock::now();
    return false;
  });
  bool posted = false;
  Post([&] { posted = true; });
  PumpFor(300);
  const auto end = Clock::now();
  EXPECT_TRUE(posted) << "what was pending runs in the pass";
  ASSERT_NE(fired, Clock::time_point{}) << "what arrives during the pass runs in it";
  EXPECT_LT(fired, end - std::chrono::milliseconds(150)) << "not held back until the sleep is over";
  EXPECT_GE(end - start, std::chrono::milliseconds(300)) << "the pass lasts its length";
}

TEST_F(PumpForTest, AZeroLengthPassStillLetsPendingEventsRun) {
  int runs = 0;
  Post([&] { ++runs; });
  PumpFor(0);
  EXPECT_EQ(runs, 1);
}

TEST_F(PumpForTest, NestedTooDeepInHandlersItOnlySleeps) {
  int nesting = 0;
  int deepest = 0;
  int left = 20;
  std::function<void()> handler = [&] {
    ++nesting;
    deepest = std::max(deepest, nesting);
    if (--left > 0) Post(handler);
    PumpFor(1);
    --nesting;
  };
  Post(handler);
  PumpFor(50);
  Pump();
  EXPECT_EQ(deepest, kPumpMaxDepth);
}

TEST_F(PumpForTest, AnInterruptionEndsThePassAtOnce) {
  AddTimer(10, [] {
    RequestInterruption(15);
    return false;
  });
  const auto start = Clock::now();
  PumpFor(20000);
  EXPECT_TRUE(Interrupted());
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
}  // namespace fendrix::platform
