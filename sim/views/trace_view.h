// --trace: one line per byte the panel latches, "<t> I 0xHH" or "<t> D 0xHH".
#pragma once

#include <streambuf>

#include "events.h"

namespace sim {

class TraceView final : public panel::Listener {
 public:
  explicit TraceView(std::streambuf& out) : out_(out) {}
  void OnLatched(panel::Micros t, bool RS, std::uint8_t byte) override;

 private:
  std::streambuf& out_;
};

}  // namespace sim
