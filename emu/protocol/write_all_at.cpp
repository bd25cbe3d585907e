/*
 * Writes a buffer at `offset` through WriteInParts: pwrite moves no file position, so each call
 * adds `done` to the start.
 */
#include <unistd.h>

#include "write_all.h"
#include "write_in_parts.h"

namespace protocol {

bool WriteAllAt(int fd, const void* data, std::size_t size, off_t offset) {
  return WriteInParts(data, size,
                      [fd, offset](const char* bytes, std::size_t count, std::size_t done) {
                        return ::pwrite(fd, bytes, count, offset + static_cast<off_t>(done));
                      });
}

}  // namespace protocol
