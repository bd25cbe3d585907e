// Feeds the library's record stream into the launcher's own bench, record by record, so
// that the views see the run as it happens.
#pragma once

#include <functional>
#include <string>

#include "bench.h"
#include "events.h"

namespace sim {

struct ReplayResult {
  bool attached = false;       // the library announced itself
  bool hardwareError = false;  // the bench found one; the replay stopped there
  panel::Micros end = 0;       // time of the last record
};

// Reports the first hardware error on stderr, "lcdtext-sim: at <t> us: <what>"; what
// follows it is left unshown.
class ErrorStop final : public panel::Listener {
 public:
  void OnHardwareError(panel::Micros t, std::string_view text) override;
  bool stopped() const { return stopped_; }

 private:
  bool stopped_ = false;
};

// Reads until the program's side closes the pipe or `errors` has stopped the run. `idle`, if
// given, is called whenever no record has come for a short while.
ReplayResult Replay(int fd, panel::Bench& bench, const ErrorStop& errors,
                    const std::function<void()>& idle = {});

}  // namespace sim
