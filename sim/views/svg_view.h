// --svg FILE: when the program ends, a picture of the module as it looks then.
#pragma once

#include "glass_picture_view.h"

namespace sim {

class SvgView final : public GlassPictureView {
 public:
  SvgView(std::streambuf& out, const panel::Machine& machine, panel::Rom rom)
      : GlassPictureView(out, machine, rom) {}

  void OnEnd(panel::Micros t) override;
};

}  // namespace sim
