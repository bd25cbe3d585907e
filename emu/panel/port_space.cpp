/*
 * Routes ports 0x378 to 0x37A to the parallel port and each other port to its own latch.
 */
#include "port_space.h"

namespace panel {

std::optional<std::uint16_t> PortSpace::ParallelOffset(std::uint16_t port) {
  // Port 0x37A gives offset 2, the control register; 0x37B gives none.
  if (port < kParallelBase || port >= kParallelBase + ParallelPort::kRegisterCount) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(port - kParallelBase);
}

void PortSpace::Write(std::uint16_t port, std::uint8_t value) {
  if (auto offset = ParallelOffset(port)) {
    parallel_.Write(*offset, value);
  } else {
    latches_[port] = value;
  }
}

std::uint8_t PortSpace::Read(std::uint16_t port) const {
  if (auto offset = ParallelOffset(port)) return parallel_.Read(*offset);
  return latches_[port];
}

}  // namespace panel
