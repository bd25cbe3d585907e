// --trace: one line per byte the panel latches, its time and the latch as LatchText writes
// it: "<t> I 0xHH" or "<t> D 0xHH".
#pragma once

#include <streambuf>

#include "events.h"

namespace sim {

class TraceView final : public panel::Listener {
 public:
  explicit TraceView(std::streambuf& out) : out_(out) {}
  void OnLatched(panel::Micros t, const panel::Latch& latch) override;

 private:
  std::streambuf& out_;
};

}  // namespace sim
