#include "capabilities.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {
namespace {

struct Capabilities {
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
};

bool Get(Capabilities& caps) { return syscall(SYS_capget, &caps.header, caps.data) == 0; }

// The word of the capability sets that holds `capability`, and its bit there.
unsigned Word(int capability) { return static_cast<unsigned>(capability) / 32; }
unsigned Bit(int capability) { return 1u << (static_cast<unsigned>(capability) % 32); }

bool Clear(int capability) {
  Capabilities caps;
  if (!Get(caps)) return false;
  auto& word = caps.data[Word(capability)];
  word.effective &= ~Bit(capability);
  word.permitted &= ~Bit(capability);
  word.inheritable &= ~Bit(capability);
  if (syscall(SYS_capset, &caps.header, caps.data) != 0) return false;
  prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_LOWER, capability, 0, 0);
  return true;
}

// Without CAP_SETPCAP (an unprivileged user) the bounding set cannot be changed; such a
// process never had the capability and gains it on exec only as root.
bool GoneForGood(int capability) {
  if (prctl(PR_CAPBSET_READ, capability, 0, 0, 0) == 0) return true;
  return getuid() != 0 && geteuid() != 0;
}

}  // namespace

void DropCapabilityOrExit(int capability) {
  prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
  if (!Clear(capability) || !GoneForGood(capability)) _exit(125);
}

bool HasEffectiveCapability(int capability) {
  Capabilities caps;
  return Get(caps) && (caps.data[Word(capability)].effective & Bit(capability)) != 0;
}

}  // namespace testsupport
