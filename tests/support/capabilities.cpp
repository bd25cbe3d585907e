/*
 * Both functions go through sim's capability code: one exits on failure, the other treats an
 * unreadable capability as not held.
 */
#include "capabilities.h"

#include <unistd.h>

#include "capability.h"

namespace testsupport {

void DropCapabilityOrExit(int capability) {
  if (!sim::DropCapability(capability)) _exit(125);
}

bool HasEffectiveCapability(int capability) {
  auto held = sim::HeldCapability(capability);
  return held && held->effective;
}

}  // namespace testsupport
