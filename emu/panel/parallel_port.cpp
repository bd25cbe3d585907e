/*
 * Holds the last data and control bytes written, and works out reads and pin levels from them on
 * demand.
 */
#include "parallel_port.h"

namespace panel {

void ParallelPort::Write(std::uint16_t offset, std::uint8_t value) {
  if (offset == kDataOffset) data_ = value;
  if (offset == kControlOffset) control_ = value;
  // The status register is input only: writes to it go nowhere.
}

std::uint8_t ParallelPort::Read(std::uint16_t offset) const {
  switch (offset) {
    case kDataOffset:
      return data_;
    case kStatusOffset:
      return kStatusIdle;
    default:
      // Every offset but 0 and 1 ends here.
      return control_;
  }
}

ConnectorPins ParallelPort::Pins() const {
  ConnectorPins pins;
  pins.data = data_;
  // Inverted pins are high while their bit is clear, so control 0x04 raises all four.
  pins.pin1 = (control_ & kStrobe) == 0;
  pins.pin14 = (control_ & kAutofeed) == 0;
  pins.pin16 = (control_ & kInit) != 0;
  pins.pin17 = (control_ & kSelectIn) == 0;
  return pins;
}

}  // namespace panel
