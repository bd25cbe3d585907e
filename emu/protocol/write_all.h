// Writing a whole buffer to a descriptor, for libpanelemu.so and lcdtext-sim alike. It is
// async-signal-safe: the library writes its messages and the ring's wake-ups with it from the
// port trap's signal handler too.
#pragma once

#include <cstddef>

namespace protocol {

// Writes the `size` bytes at `data` to `fd` in as many write(2) calls as it takes: the rest of
// a call that wrote part goes in the next, and a call that a signal cut short before it wrote
// anything (EINTR) is made again. False at a call that fails, with errno its reason (EIO for
// one that wrote nothing and gave no reason: it would never write the rest).
bool WriteAll(int fd, const void* data, std::size_t size);

}  // namespace protocol
