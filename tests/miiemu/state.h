// The PHY kept in a file between runs, so that what its status register latched in one run is
// still latched in the next, as on a real PHY that stays powered between two probes.
#pragma once

#include <string>

#include "phy.h"

namespace miiemu {

enum class StateFile { kLoaded, kAbsent, kBroken };

// Reads the PHY from `path`; kAbsent when there is no such file yet, kBroken (with a message)
// when it cannot be used.
StateFile LoadPhyState(const std::string& path, PhyState* state, std::string* error);

// Writes the PHY to `path`, replacing the file whole; false when it cannot.
bool SavePhyState(const std::string& path, const PhyState& state);

}  // namespace miiemu
