// Time of the emulated machine, in microseconds since the emulated program started. A clock
// answers "now" and carries out a sleep: for real, instantly (virtual), or sped up.
#pragma once

#include <cstdint>

namespace panel {

using Micros = std::uint64_t;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Micros Now() const = 0;
  virtual void Sleep(Micros duration) = 0;
  // For absolute sleeps: waits until Now() reaches the given time (at once if it has).
  virtual void SleepUntil(Micros time) = 0;
};

// Only sleeps move it, so a run is instant and the same every time.
class VirtualClock final : public Clock {
 public:
  Micros Now() const override { return now_; }
  void Sleep(Micros duration) override { now_ += duration; }
  void SleepUntil(Micros time) override;

 private:
  Micros now_ = 0;
};

// The monotonic clock, counted from the clock's construction. Now() and the sleeps use only
// system calls, so they may be used inside a signal handler and never call back into a
// preloaded sleep function.
class RealClock final : public Clock {
 public:
  RealClock();
  Micros Now() const override;
  void Sleep(Micros duration) override { SleepUntil(Now() + duration); }
  void SleepUntil(Micros time) override;

 private:
  Micros start_;  // monotonic time at construction
};

// Runs `speed` times faster than the real clock: a sleep of d takes d / speed of real time.
class ScaledClock final : public Clock {
 public:
  explicit ScaledClock(unsigned speed) : speed_(speed == 0 ? 1 : speed) {}
  Micros Now() const override { return real_.Now() * speed_; }
  void Sleep(Micros duration) override { SleepUntil(Now() + duration); }
  void SleepUntil(Micros time) override { real_.SleepUntil(time / speed_); }

 private:
  RealClock real_;
  Micros speed_;
};

}  // namespace panel
