// --trace: one line per byte the panel latches, "<t> I 0xHH" or "<t> D 0xHH".
#pragma once

#include "events.h"
#include "output.h"

namespace sim {

class TraceView final : public panel::Listener {
 public:
  explicit TraceView(Output& out) : out_(out) {}
  void OnLatched(panel::Micros t, bool RS, std::uint8_t byte) override;

 private:
  Output& out_;
};

}  // namespace sim
