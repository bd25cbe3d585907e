/*
 * Sends a buffer with repeated write(2) calls, moving `bytes` and `size` together so each call
 * starts where the last stopped; size 0 makes none.
 */
#include "write_all.h"

#include <unistd.h>

#include <cerrno>

namespace protocol {

bool WriteAll(int fd, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace protocol
