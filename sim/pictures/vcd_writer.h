// Writes the levels of the panel's connector signals over time as a Value Change Dump, the
// waveform format that GTKWave, sigrok (PulseView) and other viewers read: each signal one wire.
#pragma once

#include <cstdint>
#include <ostream>

namespace sim {

// Levels on the panel's side of the connector (true = high).
struct PanelSignals {
  bool rs = false;
  bool rw = false;
  bool e = false;
  std::uint8_t data = 0;  // DB0-DB7, bit n = DBn
  bool operator==(const PanelSignals&) const = default;
};

class VcdWriter {
 public:
  // Writes the header and the levels at time 0.
  VcdWriter(std::ostream& out, const PanelSignals& atStart);

  // Records the levels from this time on (microseconds, never earlier than the last call);
  // writes only the signals that changed.
  void Change(std::uint64_t microseconds, const PanelSignals& levels);

  // Closes the dump at this time, so that a viewer shows the last levels up to the end.
  void End(std::uint64_t microseconds);

 private:
  void Stamp(std::uint64_t microseconds);

  std::ostream& out_;
  PanelSignals levels_;
  std::uint64_t stamped_ = 0;
};

}  // namespace sim
