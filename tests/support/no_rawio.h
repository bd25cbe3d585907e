// Running the real lcdtext without the emulator is safe only in a process that can never
// gain port access: these drop CAP_SYS_RAWIO for good first.
#pragma once

#include <string>

namespace testsupport {

// Removes CAP_SYS_RAWIO from the bounding, permitted, effective, inheritable and ambient
// sets of the calling process, so that nothing it executes can have it; ends the process
// with status 125 when that cannot be made sure. For RunOptions::inChild.
void DropRawIoOrExit();

// The system's error text for ioperm on the panel's control ports in a process without
// CAP_SYS_RAWIO, found out in a child: "Function not implemented" on a kernel built without
// I/O port permissions, "Operation not permitted" on one that has them.
std::string IopermRefusalText();

}  // namespace testsupport
