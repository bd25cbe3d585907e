// A program's run: lcdtext (or $LCDTEXT_SIM_PROGRAM) launched on the emulated port, with the
// feed on standard input, its accesses taken from the ring its library adds them to as it runs.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "launch.h"
#include "ring_segment.h"
#include "run.h"

namespace sim {

class ProgramSource final : public Source {
 public:
  // The program and the emulator library found, and the ring shared.
  std::optional<int> Prepare() override;
  // The panel, drawn live if it is, and the program launched.
  std::optional<int> Start(Run& run) override;
  pid_t Program() const override { return child_.pid; }
  // Follows the program until it ends, or stops it at a hardware error or an output lost.
  Ending Feed(Run& run) override;

 private:
  std::string program_;
  std::string library_;
  std::optional<ring::SharedRing> ring_;
  Launched child_;
  bool relayTyping_ = false;  // the typing on the live panel's terminal is passed on
};

}  // namespace sim
