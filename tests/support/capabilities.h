// A process's capabilities, for tests that run a program without one of them: drop it for
// good in the child before exec (RunOptions::inChild), or find out whether the test has it.
// Both are lcdtext-sim's own (sim/capability/capability.h), which its launcher drops
// CAP_SYS_RAWIO with.
#pragma once

namespace testsupport {

// Removes `capability` (CAP_SYS_RAWIO, CAP_NET_ADMIN, ...) from the calling process and from
// whatever it executes, as sim::DropCapability does; ends the process with status 125 when
// that cannot be made sure.
void DropCapabilityOrExit(int capability);

// Whether the calling process has `capability` in its effective set.
bool HasEffectiveCapability(int capability);

}  // namespace testsupport
