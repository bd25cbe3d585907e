// The clocks: virtual time moves only by sleeps; real and scaled time pass for real.
#include <gtest/gtest.h>

#include <chrono>

#include "clock.h"

namespace {

using std::chrono::steady_clock;

long long ElapsedMicros(steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::microseconds>(steady_clock::now() - since).count();
}

// Each check on the wall clock is one a busy machine cannot fail: a real sleep never ends
// early, and a clock that counts from its start is never ahead of the time since then (but
// for a microsecond: each of the two clocks rounds down to whole microseconds).
TEST(ClockTest, VirtualClockMovesOnlyBySleeps) {
  panel::VirtualClock clock;
  auto start = steady_clock::now();
  EXPECT_EQ(clock.Now(), 0u);
  clock.Sleep(20000);
  clock.Sleep(20000);
  EXPECT_EQ(clock.Now(), 40000u);
  clock.SleepUntil(30000);  // already past
  EXPECT_EQ(clock.Now(), 40000u);
  clock.SleepUntil(60'000'000);
  EXPECT_EQ(clock.Now(), 60'000'000u);
  EXPECT_LT(ElapsedMicros(start), 60'000'000) << "it slept a minute for real";
}

TEST(ClockTest, RealClockSleepsForRealFromItsStart) {
  auto before = steady_clock::now();
  panel::RealClock clock;
  auto start = steady_clock::now();
  clock.Sleep(20000);
  EXPECT_GE(ElapsedMicros(start), 20000);
  EXPECT_GE(clock.Now(), 20000u);
  EXPECT_LE(clock.Now(), static_cast<panel::Micros>(ElapsedMicros(before) + 1))
      << "not counted from its start";
}

TEST(ClockTest, ScaledClockRunsSpeedTimesFaster) {
  auto before = steady_clock::now();
  panel::ScaledClock clock(1000);
  auto start = steady_clock::now();
  clock.Sleep(60'000'000);  // a minute of its time: 60 ms of real time
  long long real = ElapsedMicros(start);
  EXPECT_GE(real, 60000);
  EXPECT_LT(real, 60'000'000) << "it slept the whole minute";
  EXPECT_GE(clock.Now(), 60'000'000u);
  EXPECT_LE(clock.Now(), 1000 * static_cast<panel::Micros>(ElapsedMicros(before) + 1))
      << "ahead of a thousand times the real time";
}

}  // namespace
