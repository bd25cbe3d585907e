#include "no_rawio.h"

#include <linux/capability.h>
#include <sys/io.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lcdtest {
namespace {

constexpr unsigned kRawIoBit = 1u << CAP_SYS_RAWIO;  // in the first of the two data words

bool ClearRawIo() {
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  data[0].effective &= ~kRawIoBit;
  data[0].permitted &= ~kRawIoBit;
  data[0].inheritable &= ~kRawIoBit;
  if (syscall(SYS_capset, &header, data) != 0) return false;
  prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_LOWER, CAP_SYS_RAWIO, 0, 0);
  return true;
}

// Without CAP_SETPCAP (an unprivileged user) the bounding set cannot be changed; such a
// process never had CAP_SYS_RAWIO and gains it on exec only as root.
bool RawIoGoneForGood() {
  if (prctl(PR_CAPBSET_READ, CAP_SYS_RAWIO, 0, 0, 0) == 0) return true;
  return getuid() != 0 && geteuid() != 0;
}

}  // namespace

void DropRawIoOrExit() {
  prctl(PR_CAPBSET_DROP, CAP_SYS_RAWIO, 0, 0, 0);
  if (!ClearRawIo() || !RawIoGoneForGood()) _exit(125);
}

std::string IopermRefusalText() {
  int report[2];
  if (pipe(report) != 0) return std::string("pipe: ") + strerror(errno);
  pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    DropRawIoOrExit();
    int error = ioperm(0x37A, 3, 1) == 0 ? 0 : errno;
    ssize_t written = write(report[1], &error, sizeof error);
    _exit(written == sizeof error ? 0 : 1);
  }
  // Must come before the read: with this end open, a child that exits without writing would leave
  // the read waiting for ever.
  close(report[1]);
  int error = -1;
  ssize_t got = read(report[0], &error, sizeof error);
  close(report[0]);
  waitpid(child, nullptr, 0);
  if (got != sizeof error) return "(the probe could not drop CAP_SYS_RAWIO)";
  if (error == 0) return "(ioperm was granted without CAP_SYS_RAWIO)";
  return strerror(error);
}

}  // namespace lcdtest
