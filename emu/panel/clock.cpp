#include "clock.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace panel {
namespace {

constexpr Micros kMicrosPerSecond = 1'000'000;
constexpr long kNanosPerMicro = 1000;

Micros MonotonicMicros() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<Micros>(now.tv_sec) * kMicrosPerSecond +
         static_cast<Micros>(now.tv_nsec / kNanosPerMicro);
}

}  // namespace

void VirtualClock::SleepUntil(Micros time) {
  if (time > now_) now_ = time;
}

RealClock::RealClock() : start_(MonotonicMicros()) {}

Micros RealClock::Now() const { return MonotonicMicros() - start_; }

void RealClock::SleepUntil(Micros time) {
  Micros deadline = start_ + time;
  timespec target{};
  target.tv_sec = static_cast<time_t>(deadline / kMicrosPerSecond);
  target.tv_nsec = static_cast<long>(deadline % kMicrosPerSecond) * kNanosPerMicro;
  // The raw system call: the libc wrappers are what a preloaded emulator replaces. An absolute
  // deadline keeps a sleep interrupted by a signal from growing when it is resumed.
  while (syscall(SYS_clock_nanosleep, CLOCK_MONOTONIC, TIMER_ABSTIME, &target, nullptr) != 0 &&
         errno == EINTR) {
  }
}

}  // namespace panel
