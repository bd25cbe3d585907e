// --svg FILE: when the program ends, a picture of the module as it looks then.
#pragma once

#include <streambuf>

#include "bench.h"
#include "char_rom.h"
#include "events.h"

namespace sim {

class SvgView final : public panel::Listener {
 public:
  SvgView(std::streambuf& out, const panel::Bench& bench, panel::Rom rom)
      : out_(out), bench_(bench), rom_(rom) {}

  void OnEnd(panel::Micros t) override;
  // The run stops at a hardware error: the picture shows the panel as the error left it.
  void OnHardwareError(panel::Micros t, std::string_view) override { OnEnd(t); }

 private:
  std::streambuf& out_;
  const panel::Bench& bench_;
  panel::Rom rom_;
};

}  // namespace sim
