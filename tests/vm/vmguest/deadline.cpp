/*
 * Keeps one moving time limit for a guest run: the constructor bounds the boot, Begin replaces
 * that with the test's own limit, counted from its now, and End can only bring it nearer.
 */
#include "deadline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vmguest {
namespace {

Clock::time_point After(Clock::time_point from, double seconds) {
  return from + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

std::string Seconds(double seconds) {
  char text[32];
  // Rounds up, so a limit of 0.2 reads "1 s", not "0 s".
  std::snprintf(text, sizeof text, "%.0f s", std::ceil(seconds));
  return text;
}

}  // namespace

Deadline::Deadline(const Guest& guest, Clock::time_point start) : testSeconds_(guest.testSeconds) {
  double bootLimit = kSlowestPace * guest.expectedBootSeconds;
  at_ = After(start, bootLimit);
  limit_ = "no begin within " + Seconds(bootLimit) + " (" + Seconds(guest.expectedBootSeconds) +
           " expected)";
}

void Deadline::Begin(Clock::time_point now, double pace) {
  double testLimit = testSeconds_ * pace;
  at_ = After(now, testLimit);
  char shownPace[32];
  std::snprintf(shownPace, sizeof shownPace, "%.2f", pace);
  limit_ = "no end within " + Seconds(testLimit) + " (" + std::to_string(testSeconds_) +
           " s at the guest's pace, " + shownPace + ")";
}

void Deadline::End(Clock::time_point now, double pace) {
  // The min stops a late End from extending the test's limit; the max gives a guest with a pace
  // below 1 the full grace, while a pace of 3 triples it.
  at_ = std::min(at_, After(now, kPowerOffGraceSeconds * std::max(pace, 1.0)));
}

}  // namespace vmguest
