// Feeds the library's records into the launcher's own machine, record by record, so that the
// views see the run as it happens.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "events.h"
#include "input_relay.h"
#include "machine.h"
#include "output.h"
#include "record.h"
#include "ring.h"

namespace sim {

struct ReplayResult {
  bool attached = false;       // the library announced itself
  bool hardwareError = false;  // the machine found one; the replay stopped there
  bool outputFailed = false;   // a view's output could not be written; the replay stopped
  panel::Micros end = 0;       // time of the last record
};

// Keeps the first hardware error, which stops the run, for Report: "lcdtext-sim: at <t> us:
// <what>" on stderr, after what the text views wrote before it; what follows it is left
// unshown.
class ErrorStop final : public panel::Listener {
 public:
  explicit ErrorStop(Output& text) : text_(text) {}
  void OnHardwareError(panel::Micros t, std::string_view text) override;
  bool stopped() const { return stopped_; }
  void Report();

 private:
  Output& text_;
  bool stopped_ = false;
  std::string report_;
};

// What the views need of the replay beside the records.
struct ReplayHooks {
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
// error, what the program said before it came to light goes out, then the report, and nothing
// more: the caller stops the program, and what it (or anything holding its standard error,
// such as a sanitizer's helper at its exit) says while it is stopped stays unshown.
ReplayResult Replay(RecordSource source, panel::Machine& machine, ErrorStop& errors,
                    ReplayHooks hooks = {});

}  // namespace sim
