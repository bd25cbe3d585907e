// The clocks: virtual time moves only by sleeps; real and scaled time pass for real.
#include <gtest/gtest.h>

#include <chrono>

#include "clock.h"

namespace {

using std::chrono::steady_clock;

long long ElapsedMicros(steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::microseconds>(steady_clock::now() - since).count();
}

TEST(ClockTest, VirtualClockMovesOnlyBySleeps) {
  panel::VirtualClock clock;
  auto start = steady_clock::now();
  EXPECT_EQ(clock.Now(), 0u);
  clock.Sleep(20000);
  clock.Sleep(20000);
  EXPECT_EQ(clock.Now(), 40000u);
  clock.SleepUntil(30000);  // already past
  EXPECT_EQ(clock.Now(), 40000u);
  clock.SleepUntil(1'000'000);
  EXPECT_EQ(clock.Now(), 1'000'000u);
  EXPECT_LT(ElapsedMicros(start), 100000);
}

TEST(ClockTest, RealClockSleepsForRealFromItsStart) {
  panel::RealClock clock;
  auto start = steady_clock::now();
  clock.Sleep(20000);
  EXPECT_GE(ElapsedMicros(start), 20000);
  EXPECT_GE(clock.Now(), 20000u);
  EXPECT_LT(clock.Now(), 1'000'000u);
}

TEST(ClockTest, ScaledClockRunsSpeedTimesFaster) {
  panel::ScaledClock clock(10);
  auto start = steady_clock::now();
  clock.Sleep(200000);
  long long real = ElapsedMicros(start);
  EXPECT_GE(real, 20000);
  EXPECT_LT(real, 200000);
  EXPECT_GE(clock.Now(), 200000u);
}

}  // namespace
