#include "machine.h"

#include <string>

#include "hex.h"
#include "wiring.h"

namespace panel {

constexpr std::uint32_t kPortCount = 0x10000;

Machine::Machine(std::uint8_t controlAtPowerOn) : ports_(controlAtPowerOn), controller_(events_) {
  // The controller starts out seeing whatever levels the port drives at power-on.
  controller_.Drive(0, Wire(ports_.parallel().Pins()));
}

void Machine::Ioperm(Micros t, std::uint32_t from, std::uint32_t count, bool on, bool granted) {
  events_.OnIoperm(t, from, count, on, granted);
  if (!granted) return;
  for (std::uint32_t port = from; port < from + count && port < kPortCount; ++port) {
    permitted_[port] = on;
  }
}

// Real hardware would have stopped the program with SIGSEGV before the access took effect.
bool Machine::CheckPermission(Micros t, const char* access, std::uint16_t port) {
  if (permitted_[port]) return true;
  events_.OnHardwareError(
      t, std::string(access) + " port " + Hex(port, 3) + " outside the ranges that ioperm granted");
  return false;
}

void Machine::Out(Micros t, std::uint16_t port, std::uint8_t value) {
  events_.OnPortAccess(t, Direction::kOut, port, value);
  if (!CheckPermission(t, "out to", port)) return;
  ConnectorPins before = ports_.parallel().Pins();
  bool portDroveData = ports_.parallel().DrivesData();
  ports_.Write(port, value);
  ConnectorPins after = ports_.parallel().Pins();
  if (after == before) return;
  events_.OnPins(t, after);
  if (before.pin16 && !after.pin16 && Wire(before).RW && portDroveData) {
    // The panel carries the read out all the same; the contention is the port's doing.
    events_.OnHardwareError(t,
                            "read cycle: R/W was high when E fell, so the panel drove the data "
                            "lines against the port, which drove them too (control bit 5 clear)");
  }
  controller_.Drive(t, Wire(after));
}

void Machine::In(Micros t, std::uint16_t port, std::uint8_t value) {
  events_.OnPortAccess(t, Direction::kIn, port, value);
  CheckPermission(t, "in from", port);
}

void Machine::Access(Micros t, Direction direction, std::uint16_t port, std::uint8_t value) {
  if (direction == Direction::kOut) {
    Out(t, port, value);
  } else {
    In(t, port, value);
  }
}

}  // namespace panel
