// Dropping a capability for good, and reading which of a process's sets hold one. lcdtext-sim
// drops CAP_SYS_RAWIO in the program it starts, so that no mistake of its own can reach a real
// I/O port; the tests and the fuzzer drop capabilities with it too. Header-only, and nothing
// but system calls: it runs between fork and exec, and in programs built without the
// sanitizers' runtimes or linked statically.
#pragma once

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <optional>

namespace sim {

// Which of the calling process's sets hold one capability.
struct CapabilitySets {
  bool effective = false;
  bool permitted = false;
  bool inheritable = false;
  bool ambient = false;
  bool bounding = false;
};

namespace capability_detail {

struct Sets {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
};

inline bool Known(int capability) {
  return capability >= 0 && capability < 32 * _LINUX_CAPABILITY_U32S_3;
}
inline std::uint32_t Bit(int capability) { return 1u << (capability % 32); }

}  // namespace capability_detail

// Nothing for a number that names no capability, or when the kernel does not say.
inline std::optional<CapabilitySets> HeldCapability(int capability) {
  using namespace capability_detail;
  Sets sets;
  if (!Known(capability) || syscall(SYS_capget, &sets.header, sets.data) != 0) return std::nullopt;
  const __user_cap_data_struct& word = sets.data[capability / 32];
  CapabilitySets held;
  held.effective = (word.effective & Bit(capability)) != 0;
  held.permitted = (word.permitted & Bit(capability)) != 0;
  held.inheritable = (word.inheritable & Bit(capability)) != 0;
  // A kernel without ambient capabilities (before 4.3) refuses the question: none are held.
  held.ambient = prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, capability, 0, 0) == 1;
  held.bounding = prctl(PR_CAPBSET_READ, capability, 0, 0, 0) == 1;
  return held;
}

// Removes `capability` from the calling process and from every program it goes on to execute:
// from its effective, permitted and inheritable sets; from the bounding set, where that is
// allowed (with CAP_SETPCAP, as root has it); and, with no_new_privs, from what an exec of a
// set-user-ID program or of one with file capabilities would grant. Every ambient capability
// goes too: a program started from here inherits none. True when that is made sure: none of
// the four sets holds it afterwards, and the bounding set does not either or no_new_privs
// holds. The process's other capabilities stay.
inline bool DropCapability(int capability) {
  using namespace capability_detail;
  if (!Known(capability)) return false;
  prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
  prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);  // before capset can take the CAP_SETPCAP it needs
  Sets sets;
  if (syscall(SYS_capget, &sets.header, sets.data) != 0) return false;
  __user_cap_data_struct& word = sets.data[capability / 32];
  word.effective &= ~Bit(capability);
  word.permitted &= ~Bit(capability);
  word.inheritable &= ~Bit(capability);
  if (syscall(SYS_capset, &sets.header, sets.data) != 0) return false;
  std::optional<CapabilitySets> held = HeldCapability(capability);
  return held && !held->effective && !held->permitted && !held->inheritable && !held->ambient &&
         (!held->bounding || prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) == 1);
}

}  // namespace sim
