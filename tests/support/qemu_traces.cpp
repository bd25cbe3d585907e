/*
 * Builds trace paths from the compiled-in source folder; a file that cannot be read yields an
 * empty string.
 */
#include "qemu_traces.h"

#include "run_program.h"

namespace testsupport {

std::string QemuTracePath(const std::string& name) {
  return TESTSUPPORT_SOURCE_DIR "/tests/sim/qemu-traces/" + name;
}

std::string QemuTrace(const std::string& name) { return FileContents(QemuTracePath(name)); }

}  // namespace testsupport
