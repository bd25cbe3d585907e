/*
 * Probes the ioperm refusal in a forked child, since a dropped capability cannot be regained and
 * the caller must keep its own.
 */
#include "no_rawio.h"

#include <linux/capability.h>
#include <sys/io.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "capabilities.h"

namespace testsupport {

void DropRawIoOrExit() { DropCapabilityOrExit(CAP_SYS_RAWIO); }

std::string IopermRefusalText() {
  int report[2];
  if (pipe(report) != 0) return std::string("pipe: ") + strerror(errno);
  pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    DropRawIoOrExit();
    // Ports 0x37A to 0x37C; 0 stands for a grant.
    int error = ioperm(0x37A, 3, 1) == 0 ? 0 : errno;
    ssize_t written = write(report[1], &error, sizeof error);
    _exit(written == sizeof error ? 0 : 1);
  }
  // With this end left open, read would never see the end of file when the child exits 125 without
  // writing.
  close(report[1]);
  int error = -1;
  ssize_t got = read(report[0], &error, sizeof error);
  close(report[0]);
  waitpid(child, nullptr, 0);
  if (got != sizeof error) return "(the probe could not drop CAP_SYS_RAWIO)";
  if (error == 0) return "(ioperm was granted without CAP_SYS_RAWIO)";
  return strerror(error);
}

}  // namespace testsupport
