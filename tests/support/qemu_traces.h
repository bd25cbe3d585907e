// The recorded trace that the tests of --qemu-trace replay, and what made it: QEMU 7.2 on the
// suite's guest (Debian's 6.1 kernel, the firmware's probe of the port first), the i386
// lcdtext run as root on kSwitchFeed.
#pragma once

#include <string>

namespace simtest {

inline const std::string kSwitchTrace =
    std::string(SIM_TEST_SOURCE_DIR) + "/tests/sim/qemu-traces/switch-i386.log";
inline const std::string kSwitchFeed = "1:1:One\n2:1:Two\n2:2:Lower\n0:1:screen\n0:2:screen\n";
inline const std::string kSwitchScreen = "|Two                 |\n|Lower               |\n";

}  // namespace simtest
