// --io: one line per port instruction of the program, "<t> out 0x378 0x38" or
// "<t> in 0x37A 0xC0".
#pragma once

#include <streambuf>

#include "events.h"

namespace sim {

class IoView final : public panel::Listener {
 public:
  explicit IoView(std::streambuf& out) : out_(out) {}
  void OnPortAccess(panel::Micros t, panel::Direction direction, std::uint16_t port,
                    std::uint8_t value) override;

 private:
  std::streambuf& out_;
};

}  // namespace sim
