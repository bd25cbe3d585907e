// The emulated PC's I/O port space: the parallel port at 0x378, and a plain latch at every
// other port, which reads back what was last written to it (0xFF before, as an empty bus).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "parallel_port.h"

namespace panel {

// The ports an x86 PC addresses with `in` and `out`, 0 to 0xFFFF: ioperm's bitmap covers them
// all, and a range past the last is refused.
inline constexpr std::uint32_t kPortCount = 0x10000;

class PortSpace {
 public:
  static constexpr std::uint16_t kParallelBase = 0x378;

  explicit PortSpace(std::uint8_t controlAtPowerOn) : parallel_(controlAtPowerOn) {
    latches_.fill(0xFF);
  }

  void Write(std::uint16_t port, std::uint8_t value);
  std::uint8_t Read(std::uint16_t port) const;
  const ParallelPort& parallel() const { return parallel_; }

  // The parallel port register a port number names, if any.
  static std::optional<std::uint16_t> ParallelOffset(std::uint16_t port);

 private:
  ParallelPort parallel_;
  std::array<std::uint8_t, kPortCount> latches_;
};

}  // namespace panel
