// --vcd FILE: the levels of the panel's signals (RS, R/W, E, DB0-DB7) over the whole run, as a
// Value Change Dump for a waveform viewer.
#pragma once

#include <fstream>
#include <optional>
#include <string>

#include "bench.h"
#include "events.h"
#include "vcd_writer.h"

namespace sim {

class VcdView final : public panel::Listener {
 public:
  // Starts the file at once, so that a path that cannot be written is found before the run.
  VcdView(const std::string& path, const panel::Bench& bench);
  bool opened() const { return writer_.has_value(); }

  void OnPins(panel::Micros t, const panel::ConnectorPins& pins) override;
  void OnHardwareError(panel::Micros t, std::string_view) override;
  void OnEnd(panel::Micros t) override;

 private:
  std::ofstream file_;
  std::optional<VcdWriter> writer_;
};

}  // namespace sim
