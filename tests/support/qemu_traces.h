// QEMU's traces of the parallel port that the suites read, in tests/sim/qemu-traces/, as QEMU
// 7.2's log backend writes them with -msg timestamp=on, and what made each:
//   switch-i386.log      the suite's guest (Debian's 6.1 kernel, the firmware's probe of the
//                        port first), the i386 lcdtext run as root on kSwitchFeed;
//   parport-pc-probe.log the kernel's parport_pc probing the port as it loads (Debian's 6.1
//                        kernel), after the firmware's probe; the status reads left out;
//   probe-and-one-cycle.log  the firmware's probe, another of QEMU's events, then one
//                        instruction cycle for 0x38 as lcdtext makes it (data, the control
//                        register read, E raised with RS, E lowered), written in by hand.
#pragma once

#include <string>

namespace testsupport {

std::string QemuTracePath(const std::string& name);
std::string QemuTrace(const std::string& name);  // the file's bytes

inline const std::string kSwitchTrace = QemuTracePath("switch-i386.log");
inline const std::string kSwitchFeed = "1:1:One\n2:1:Two\n2:2:Lower\n0:1:screen\n0:2:screen\n";
inline const std::string kSwitchScreen = "|Two                 |\n|Lower               |\n";

}  // namespace testsupport
