#include "write_all.h"

#include <unistd.h>

#include "write_in_parts.h"

namespace protocol {

bool WriteAll(int fd, const void* data, std::size_t size) {
  return WriteInParts(data, size, [fd](const char* bytes, std::size_t count, std::size_t) {
    return ::write(fd, bytes, count);
  });
}

}  // namespace protocol
