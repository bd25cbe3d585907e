// lcdtext-sim --qemu-trace FILE: the panel that a QEMU guest drives, from QEMU's trace of its
// parallel port, through the same emulated machine and views as a program's run. No program
// is started and standard input is not read.
#pragma once

#include "run.h"

namespace sim {

// On a terminal with the live panel alone (no --fast, no --speed), follows FILE as QEMU writes
// it until a request to end ends the run; otherwise reads it to its current end (at --speed N,
// at N times the pace it was recorded at) and shows what was asked for. A FIFO or a pipe is
// read until its writer closes it.
class TraceSource final : public Source {
 public:
  Ending Feed(Run& run) override;
};

}  // namespace sim
