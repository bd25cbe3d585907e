// --animation FILE: the whole run as one animated SVG document, written when the program ends
// (svg_animation): the glass after every change of the controller's state, on the panel's
// clock.
#pragma once

#include <functional>
#include <string>

#include "glass_picture_view.h"
#include "svg_animation.h"

namespace sim {

class AnimationView final : public GlassPictureView {
 public:
  // `cutIdle`: the idle stretches are cut short (a QEMU guest's boot). `tooLong` is told why
  // when the run changes the glass too often for one document; the view takes nothing more.
  AnimationView(std::streambuf& out, const panel::Machine& machine, panel::Rom rom, bool cutIdle,
                std::function<void(const std::string&)> tooLong);

  void OnStateChanged(panel::Micros t) override;
  // The animation ends with the panel as the run left it, at its end or at a hardware error.
  void OnEnd(panel::Micros t) override;

 private:
  SvgAnimation animation_;
  std::function<void(const std::string&)> tooLong_;
  bool full_ = false;
};

}  // namespace sim
