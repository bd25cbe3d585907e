// What a waveform of lcdtext-sim --vcd shows at its start and at the edges of E, for holding a
// guest's panel, replayed from QEMU's trace, against the same feed's under the simulator's
// virtual clock. (The Python tests and docs/waveform.py read a dump with docs/vcd_reader.py:
// one reader in each language the suites are written in.)
//
// Their times differ (the guest runs at TCG's pace), and so does what happens between two
// edges: under the virtual clock a data write and the rise of E that follows it fall on one
// microsecond, in the guest on two. The panel acts only on the edges of E, so the levels of
// every line at each edge, in order, are what must agree. Before the first fall of E they
// cannot: the firmware writes the port before the kernel starts (and leaves E high), and
// QEMU's port comes out of reset with other levels than the simulator's power-on.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// The levels of every wire just after each change of E, from the first fall of E on, one
// line each: "RS=1 R/W=0 E=0 D0=0 D1=0 ... D7=0". Empty if the dump has no fall of E.
std::vector<std::string> LevelsAtEdgesOfE(const std::string& vcd);

// The levels of every wire as the dump starts (its first time's changes), in the same form.
std::string LevelsAtStart(const std::string& vcd);

}  // namespace testsupport
