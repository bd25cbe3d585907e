// --svg FILE: when the program ends, a picture of the module as it looks then.
#pragma once

#include <streambuf>

#include "char_rom.h"
#include "events.h"
#include "machine.h"

namespace sim {

class SvgView final : public panel::Listener {
 public:
  SvgView(std::streambuf& out, const panel::Machine& machine, panel::Rom rom)
      : out_(out), machine_(machine), rom_(rom) {}

  void OnEnd(panel::Micros t) override;
  // The run stops at a hardware error: the picture shows the panel as the error left it.
  void OnHardwareError(panel::Micros t, std::string_view) override { OnEnd(t); }

 private:
  std::streambuf& out_;
  const panel::Machine& machine_;
  panel::Rom rom_;
};

}  // namespace sim
