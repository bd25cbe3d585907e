// The loop that WriteAll and WriteAllAt share (write_all.h), apart from them so that each is
// an object of its own: the library, which writes with WriteAll alone, takes in nothing of the
// positioned form.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>

namespace protocol {

// `write(bytes, count, done)` makes one call for the `count` bytes
// at `bytes`, `done` bytes into the buffer, and returns what write(2) would.
template <typename Write>
inline bool WriteInParts(const void* data, std::size_t size, Write write) {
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

}  // namespace protocol
