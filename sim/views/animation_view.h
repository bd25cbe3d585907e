// --animation FILE: the whole run as one animated SVG document, written when the program ends
// (svg_animation): the glass after every change of the controller's state, on the panel's
// clock.
#pragma once

#include <functional>
#include <streambuf>
#include <string>

#include "char_rom.h"
#include "events.h"
#include "machine.h"
#include "svg_animation.h"

namespace sim {

class AnimationView final : public panel::Listener {
 public:
  // `cutIdle`: the idle stretches are cut short (a QEMU guest's boot). `tooLong` is told why
  // when the run changes the glass too often for one document; the view takes nothing more.
  AnimationView(std::streambuf& out, const panel::Machine& machine, panel::Rom rom, bool cutIdle,
                std::function<void(const std::string&)> tooLong);

  void OnStateChanged(panel::Micros t) override;
  void OnEnd(panel::Micros t) override;
  // The run stops at a hardware error: the animation ends with the panel as the error left it.
  void OnHardwareError(panel::Micros t, std::string_view) override { OnEnd(t); }

 private:
  std::streambuf& out_;
  const panel::Machine& machine_;
  panel::Rom rom_;
  SvgAnimation animation_;
  std::function<void(const std::string&)> tooLong_;
  bool full_ = false;
};

}  // namespace sim
