// The emulated machine: the PC's port space with the rights ioperm granted, the parallel
// port at 0x378 and the panel wired to it. A program's port instructions and ioperm calls go
// in; events come out to the listeners.
#pragma once

#include <bitset>
#include <cstdint>

#include "clock.h"
#include "events.h"
#include "hd44780.h"
#include "port_space.h"

namespace panel {

class Machine {
 public:
  explicit Machine(std::uint8_t controlAtPowerOn);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  void AddListener(Listener& listener) { events_.Add(listener); }

  void Ioperm(Micros t, std::uint32_t from, std::uint32_t count, bool on, bool granted);
  void Out(Micros t, std::uint16_t port, std::uint8_t value);
  // `value` is what the program read, served by the same port model in its own process.
  void In(Micros t, std::uint16_t port, std::uint8_t value);
  // A port instruction as a program ran it (one of the two above): how a recorded run, the
  // launched program's or a QEMU guest's, comes in.
  void Access(Micros t, Direction direction, std::uint16_t port, std::uint8_t value);
  void End(Micros t) { events_.OnEnd(t); }

  const Controller& controller() const { return controller_; }
  const PortSpace& ports() const { return ports_; }
  bool Permitted(std::uint16_t port) const { return permitted_[port]; }

 private:
  bool CheckPermission(Micros t, const char* access, std::uint16_t port);

  Fanout events_;
  PortSpace ports_;
  Controller controller_;
  std::bitset<0x10000> permitted_;
};

}  // namespace panel
