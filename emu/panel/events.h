// What happens on the emulated machine, for whoever listens: views, error handling, tests.
// Every hook has an empty default, so a listener overrides only what it shows. Listeners
// only read the model; they are called in the order things happen.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "clock.h"
#include "latch.h"
#include "parallel_port.h"

namespace panel {

enum class Direction { kIn, kOut };

class Listener {
 public:
  virtual ~Listener() = default;
  // A program's port instruction, before it takes effect; for `in`, the value it read.
  virtual void OnPortAccess(Micros, Direction, std::uint16_t /*port*/, std::uint8_t /*value*/) {}
  // An ioperm call and whether it was granted.
  virtual void OnIoperm(Micros, std::uint32_t /*from*/, std::uint32_t /*count*/, bool /*on*/,
                        bool /*granted*/) {}
  // The connector's levels after they changed.
  virtual void OnPins(Micros, const ConnectorPins&) {}
  // A byte the controller took on the falling edge of E.
  virtual void OnLatched(Micros, const Latch&) {}
  // The controller's state (RAM, flags, address counter) after it executed a byte.
  virtual void OnStateChanged(Micros) {}
  // Something real hardware would punish; text says what.
  virtual void OnHardwareError(Micros, std::string_view /*text*/) {}
  // The emulated program has ended.
  virtual void OnEnd(Micros) {}
};

// Hands every event to each listener added, in the order they were added.
class Fanout final : public Listener {
 public:
  void Add(Listener& listener) { listeners_.push_back(&listener); }

  void OnPortAccess(Micros t, Direction d, std::uint16_t port, std::uint8_t value) override {
    for (auto* l : listeners_)
      l->OnPortAccess(t, d, port, value);
  }
  void OnIoperm(Micros t, std::uint32_t from, std::uint32_t count, bool on, bool granted) override {
    for (auto* l : listeners_)
      l->OnIoperm(t, from, count, on, granted);
  }
  void OnPins(Micros t, const ConnectorPins& pins) override {
    for (auto* l : listeners_)
      l->OnPins(t, pins);
  }
  void OnLatched(Micros t, const Latch& latch) override {
    for (auto* l : listeners_)
      l->OnLatched(t, latch);
  }
  void OnStateChanged(Micros t) override {
    for (auto* l : listeners_)
      l->OnStateChanged(t);
  }
  void OnHardwareError(Micros t, std::string_view text) override {
    for (auto* l : listeners_)
      l->OnHardwareError(t, text);
  }
  void OnEnd(Micros t) override {
    for (auto* l : listeners_)
      l->OnEnd(t);
  }

 private:
  std::vector<Listener*> listeners_;
};

}  // namespace panel
