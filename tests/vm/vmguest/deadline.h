// When Boot kills a guest's QEMU, in three stages: until the begin marker, the boot may take
// kSlowestPace times the expected boot from QEMU's start; from the begin marker, the test has
// testSeconds at the guest's pace; from the end marker, at most the grace for powering off,
// at that pace, remains, and never more than the test had left.
#pragma once

#include <chrono>
#include <string>

#include "guest.h"

namespace vmguest {

using Clock = std::chrono::steady_clock;

inline constexpr int kPowerOffGraceSeconds = 20;  // after the end marker, at pace 1

class Deadline {
 public:
  Deadline(const Guest& guest, Clock::time_point start);

  // The begin marker came at `now`, and the boot measured gave the guest this pace.
  void Begin(Clock::time_point now, double pace);
  // The end marker came at `now`; pace is 0 if no begin marker came before it.
  void End(Clock::time_point now, double pace);

  bool PassedAt(Clock::time_point now) const { return now >= at_; }
  Clock::time_point at() const { return at_; }
  // The limit in force before the end marker, in words, for the failure when it passed.
  const std::string& limit() const { return limit_; }

 private:
  int testSeconds_;
  Clock::time_point at_;
  std::string limit_;
};

}  // namespace vmguest
