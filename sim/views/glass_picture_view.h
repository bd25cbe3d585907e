// What the views that write one picture of the glass when the run ends share (--svg and
// --animation): the file they write, and the glass read from the machine at a moment, with
// the run's ROM.
#pragma once

#include <streambuf>
#include <string_view>

#include "char_rom.h"
#include "events.h"
#include "glass.h"
#include "machine.h"

namespace sim {

class GlassPictureView : public panel::Listener {
 public:
  // The run stops at a hardware error: the picture shows the panel as the error left it.
  void OnHardwareError(panel::Micros t, std::string_view) override { OnEnd(t); }

 protected:
  GlassPictureView(std::streambuf& out, const panel::Machine& machine, panel::Rom rom)
      : out_(out), machine_(machine), rom_(rom) {}

  panel::Glass GlassAt(panel::Micros t) const {
    return panel::GlassAt(machine_.controller(), rom_, t);
  }
  std::streambuf& out() const { return out_; }

 private:
  std::streambuf& out_;
  const panel::Machine& machine_;
  panel::Rom rom_;
};

}  // namespace sim
