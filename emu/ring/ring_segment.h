// The record ring (ring.h) as lcdtext-sim makes it: in a System V shared memory segment, which
// the program's library attaches by its id (AttachRing). The ring is the simulator's own
// memory, not a file of the user's: a limit on the size of files (ulimit -f), which a memfd's
// size counts against, does not apply to a segment, so a run that writes no file runs under
// any such limit.
#pragma once

#include <optional>
#include <string>

#include "ring.h"

namespace ring {

struct SharedRing {
  Ring* ring = nullptr;  // attached here, all zero: empty
  int id = -1;           // what the library attaches it by
};

// The ring, attached here and marked removed at once: the program attaches it by its id (Linux
// lets a segment marked removed be attached while it is attached somewhere), and the memory
// goes with the last process that has it attached, however the run ends. Nothing, with the
// reason in *error, when it cannot be had; where one of the system's limits on shared memory
// leaves no room for it, the reason names that limit and its value.
std::optional<SharedRing> ShareRing(std::string* error);

}  // namespace ring
