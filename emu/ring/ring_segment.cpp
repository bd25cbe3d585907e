/*
 * Creates the ring's shared segment, attaches it and marks it removed, in that order. When shmget
 * refuses, Refusal turns its errno into a message, with the limits that KernelSetting reads from
 * /proc/sys. A failed attach is reported by strerror alone.
 */
#include "ring_segment.h"

#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ring {
namespace {

// A setting of the kernel's, as /proc/sys shows it ("kernel.shmmax" in /proc/sys/kernel/shmmax).
std::string KernelSetting(const std::string& name) {
  std::string path = "/proc/sys/" + name;
  for (char& c : path)
    if (c == '.') c = '/';
  char value[32] = {};
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ssize_t n = fd < 0 ? -1 : read(fd, value, sizeof value - 1);
  if (fd >= 0) close(fd);
  std::string text(value, n > 0 ? static_cast<std::size_t>(n) : 0);
  while (!text.empty() && text.back() == '\n')
    text.pop_back();
  // A failed open or read leaves n at -1 and the text empty, so the message still reads whole.
  return text.empty() ? "unknown" : text;
}

// Why shmget refused a segment of the ring's size, in the words of the limit that refused it.
std::string Refusal(int error) {
  // Four counters of 64 bytes and 65536 records of 24 make 1573120 bytes.
  std::string needs = "the ring needs " + std::to_string(sizeof(Ring)) + " bytes";
  if (error == EINVAL)
    return "record ring: the system's limit on a shared memory segment, kernel.shmmax, is " +
           KernelSetting("kernel.shmmax") + " bytes; " + needs;
  if (error == ENOSPC)
    return "record ring: no room within the system's limits on shared memory, kernel.shmall (" +
           KernelSetting("kernel.shmall") + " pages in all) and kernel.shmmni (" +
           KernelSetting("kernel.shmmni") + " segments); " + needs;
  return std::string("record ring: ") + std::strerror(error);
}

}  // namespace

std::optional<SharedRing> ShareRing(std::string* error) {
  SharedRing shared;
  shared.id = shmget(IPC_PRIVATE, sizeof(Ring), IPC_CREAT | 0600);
  if (shared.id < 0) {
    *error = Refusal(errno);
    return std::nullopt;
  }
  void* ring = shmat(shared.id, nullptr, 0);
  // Kept before shmctl, which may set errno itself and hide why shmat failed.
  int attachError = errno;
  // Runs after a failed shmat too: with nothing attached, the segment is then freed at once.
  shmctl(shared.id, IPC_RMID, nullptr);
  if (ring == reinterpret_cast<void*>(-1)) {
    *error = std::string("record ring: ") + std::strerror(attachError);
    return std::nullopt;
  }
  shared.ring = static_cast<Ring*>(ring);
  return shared;
}

}  // namespace ring
