#include "write_all.h"

#include <unistd.h>

#include <cerrno>

namespace protocol {
namespace {

// The loop both forms share: `write(bytes, count, done)` makes one call for the `count` bytes
// at `bytes`, `done` bytes into the buffer, and returns what write(2) would.
template <typename Write>
bool WriteInParts(const void* data, std::size_t size, Write write) {
  const char* bytes = static_cast<const char*>(data);
  for (std::size_t done = 0; done < size;) {
    ssize_t n = write(bytes + done, size - done, done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool WriteAll(int fd, const void* data, std::size_t size) {
  return WriteInParts(data, size, [fd](const char* bytes, std::size_t count, std::size_t) {
    return ::write(fd, bytes, count);
  });
}

bool WriteAllAt(int fd, const void* data, std::size_t size, off_t offset) {
  return WriteInParts(data, size,
                      [fd, offset](const char* bytes, std::size_t count, std::size_t done) {
                        return ::pwrite(fd, bytes, count, offset + static_cast<off_t>(done));
                      });
}

}  // namespace protocol
