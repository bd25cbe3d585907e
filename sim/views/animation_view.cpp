/*
 * Offers the glass to the SVG animation at each state change and writes the whole document once,
 * at the end, unless the size bound was passed.
 */
#include "animation_view.h"

#include <cstdio>

#include "write_text.h"

namespace sim {

AnimationView::AnimationView(std::streambuf& out, const panel::Machine& machine, panel::Rom rom,
                             bool cutIdle, std::function<void(const std::string&)> tooLong)
    : GlassPictureView(out, machine, rom),
      animation_(GlassAt(0), cutIdle),
      tooLong_(std::move(tooLong)) {}

void AnimationView::OnStateChanged(panel::Micros t) {
  // After Take first refuses a glass, full_ stays set: tooLong_ is not called again and OnEnd
  // writes nothing.
  if (full_ || animation_.Take(t, GlassAt(t))) return;
  full_ = true;
  char at[32];
  // Microseconds become seconds with three decimals: 1500000 gives "1.500 s".
  std::snprintf(at, sizeof at, "%.3f s", static_cast<double>(t) / 1e6);
  tooLong_("the animation passes its bound of " + std::to_string(kMaxAnimationBytes >> 20) +
           " MiB at " + at + " of the run: the glass changes too often for one file");
}

void AnimationView::OnEnd(panel::Micros t) {
  if (full_) return;
  WriteText(out(), animation_.Draw(t, GlassAt(t)));
}

}  // namespace sim
