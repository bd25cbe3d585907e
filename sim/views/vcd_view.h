// --vcd FILE: the levels of the panel's signals (RS, R/W, E, DB0-DB7) over the whole run, as a
// Value Change Dump for a waveform viewer.
#pragma once

#include <ostream>

#include "events.h"
#include "machine.h"
#include "vcd_writer.h"

namespace sim {

class VcdView final : public panel::Listener {
 public:
  // Writes the header and the levels at power-on at once.
  VcdView(std::streambuf& out, const panel::Machine& machine);

  void OnPins(panel::Micros t, const panel::ConnectorPins& pins) override;
  void OnHardwareError(panel::Micros t, std::string_view) override;
  void OnEnd(panel::Micros t) override;

 private:
  std::ostream stream_;
  VcdWriter writer_;
};

}  // namespace sim
