// --screen: when the program ends, what the panel shows, as two lines "|<20 cells>|" in
// UTF-8 (the A00 character ROM); blanks where the panel is dark.
#pragma once

#include "bench.h"
#include "events.h"
#include "output.h"

namespace sim {

class ScreenView final : public panel::Listener {
 public:
  ScreenView(Output& out, const panel::Bench& bench) : out_(out), bench_(bench) {}
  void OnEnd(panel::Micros t) override;

 private:
  Output& out_;
  const panel::Bench& bench_;
};

}  // namespace sim
