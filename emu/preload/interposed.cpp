// The calls the library answers in place of the C library: ioperm never reaches the kernel,
// and every sleep is served by the emulated clock.
#include <sys/io.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "attachment.h"

namespace {

using panel::Micros;
using panelemu::G_attachment;

constexpr unsigned long kPortCount = 0x10000;
constexpr long kNanosPerSecond = 1'000'000'000;
constexpr long kNanosPerMicro = 1000;
constexpr Micros kMicrosPerSecond = 1'000'000;

bool ValidDuration(const timespec* t) {
  return t != nullptr && t->tv_sec >= 0 && t->tv_nsec >= 0 && t->tv_nsec < kNanosPerSecond;
}

// Rounded up, as the kernel never wakes a sleeper early.
Micros ToMicros(const timespec& t) {
  return static_cast<Micros>(t.tv_sec) * kMicrosPerSecond +
         static_cast<Micros>((t.tv_nsec + kNanosPerMicro - 1) / kNanosPerMicro);
}

void SleepFor(Micros duration) { G_attachment.clock->Sleep(duration); }

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int ioperm(unsigned long from, unsigned long num,
                                                  int turn_on) noexcept {
  // The kernel's order: a range past the port space first, then the missing privilege.
  bool inRange = from + num > from && from + num <= kPortCount;
  bool granted = inRange && !(turn_on && G_attachment.denyIoperm);
  std::uint32_t flags =
      (turn_on ? protocol::kIopermOn : 0) | (granted ? protocol::kIopermGranted : 0);
  panelemu::Send(protocol::RecordKind::kIoperm, static_cast<std::uint32_t>(from),
                 static_cast<std::uint32_t>(num), flags);
  if (granted) return 0;
  errno = inRange ? EPERM : EINVAL;
  return -1;
}

__attribute__((visibility("default"))) int usleep(useconds_t microseconds) {
  SleepFor(microseconds);
  return 0;
}

__attribute__((visibility("default"))) unsigned int sleep(unsigned int seconds) {
  SleepFor(static_cast<Micros>(seconds) * kMicrosPerSecond);
  return 0;
}

__attribute__((visibility("default"))) int nanosleep(const timespec* request, timespec* remaining) {
  if (!ValidDuration(request)) {
    errno = EINVAL;
    return -1;
  }
  SleepFor(ToMicros(*request));
  if (remaining != nullptr) *remaining = timespec{};
  return 0;
}

// An absolute deadline is on the caller's clock, which the library does not replace: the
// emulated clock sleeps for whatever remains until it.
__attribute__((visibility("default"))) int clock_nanosleep(clockid_t clock, int flags,
                                                           const timespec* request,
                                                           timespec* remaining) {
  if (!ValidDuration(request)) return EINVAL;
  Micros duration = ToMicros(*request);
  if (flags & TIMER_ABSTIME) {
    timespec now{};
    if (clock_gettime(clock, &now) != 0) return EINVAL;
    Micros current = ToMicros(now);
    duration = duration > current ? duration - current : 0;
  } else if (remaining != nullptr) {
    *remaining = timespec{};
  }
  SleepFor(duration);
  return 0;
}

}  // extern "C"
