// Follows the launched program as it runs: the library's records fed into the launcher's own
// machine, record by record, so that the views see the run as it happens.
#pragma once

#include <functional>
#include <string_view>

#include "events.h"
#include "input_relay.h"
#include "machine.h"
#include "record.h"
#include "ring.h"
#include "run.h"

namespace sim {

struct Followed {
  bool attached = false;       // the library announced itself
  bool hardwareError = false;  // the machine found one; the following stopped there
  bool outputFailed = false;   // a view's output could not be written; the following stopped
  panel::Micros end = 0;       // time of the last record
};

// What the views need of the following beside the records.
struct FollowHooks {
  std::function<void()> idle;  // called whenever no record has come for a short while
  int programErrors = -1;      // the program's standard error, when it comes through a pipe
  std::function<void(std::string_view)> onProgramErrors;  // what came on it
  // Called after each block of records, to write what the views made of it (a run at real
  // pace is shown as it goes); false when an output failed, which stops the run.
  std::function<bool()> written;
  InputRelay* input = nullptr;  // the terminal's typing, passed on to the program, if it is
};

// Where the records come from: the ring the program's library adds them to, and the pipe that
// wakes the launcher and ends when the program is gone (emu/ring/ring_reader.h).
struct RecordSource {
  ring::Ring* ring = nullptr;
  int wakeups = -1;
};

// Takes records until the program is gone and the ring is empty, or `errors` has stopped the
// run; at the normal end, also what is left of the program's standard error. At a hardware
// error, what the program said before it came to light goes out, and nothing more (the report
// comes next): the caller stops the program, and what it (or anything holding its standard
// error, such as a sanitizer's helper at its exit) says while it is stopped stays unshown.
Followed FollowProgram(RecordSource source, panel::Machine& machine, const ErrorStop& errors,
                       FollowHooks hooks = {});

}  // namespace sim
