// The whole run of the module as one animated SVG document, drawn as its picture is
// (svg_panel): the glass is taken after every change of the controller's state, each cell keeps
// only the moments at which what it shows changes, and at the end each cell that changed gets
// one declarative animation (SMIL, no script) of what it shows. A cell that never changed is
// drawn as the picture draws it. So the document grows with what changes on the glass, and
// neither with the run's length nor with its idle time: the blinking cell's alternation is one
// repeating animation for as long as it blinks.
//
// The document's own values, which a renderer that draws no animation shows (librsvg,
// ImageMagick), are the glass as the run left it, the picture of --svg; a browser plays the
// run on the panel's clock and then shows that same final panel.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "clock.h"
#include "glass.h"

namespace sim {

// The bound on the document: past it the run changes the glass too often for one file.
inline constexpr std::size_t kMaxAnimationBytes = std::size_t{16} << 20;

// With the idle stretches cut (a QEMU guest's boot): a stretch of more than this in which
// nothing on the glass changes is cut short by whole periods of the blink, so that a blinking
// cell keeps its phase, to between this and this plus one period.
inline constexpr panel::Micros kIdleKept = 2'000'000;

class SvgAnimation {
 public:
  // From the glass at power-on, at time 0.
  SvgAnimation(const panel::Glass& atPowerOn, bool cutIdle);

  // The glass as it is from time t on; t never goes back. False when the document would pass
  // kMaxAnimationBytes: the animation then takes nothing more.
  bool Take(panel::Micros t, const panel::Glass& glass);

  // The document of the run up to time `end`, whose glass is `final`.
  std::string Draw(panel::Micros end, const panel::Glass& final) const;

  // The time in the document of the panel's time t, once the idle stretches before it are cut.
  panel::Micros FilmTime(panel::Micros t) const;

  // What a cell shows over a stretch of time: its dots with the cursor outside the blink's lit
  // phase, and whether it is the blinking cell, which lights all its dots in that phase.
  struct Look {
    panel::Glyph dots{};
    bool blinks = false;
    bool operator==(const Look&) const = default;
  };
  struct Change {
    panel::Micros at = 0;  // in the document's time
    Look look;
  };

 private:
  static Look LookOf(const panel::Glass& glass, panel::CellPosition cell);
  std::vector<Change>& Changes(panel::CellPosition cell);
  const std::vector<Change>& Changes(panel::CellPosition cell) const;
  void Count(const Look& look);

  bool cutIdle_;
  panel::Micros cut_ = 0;                   // taken out of the idle stretches so far
  panel::Micros lastChange_ = 0;            // the panel's time of the last change on the glass
  std::vector<std::vector<Change>> cells_;  // row by row, each cell's changes in time order
  std::set<panel::Glyph> glyphs_;           // every pattern of dots drawn so far
  std::size_t bytes_ = 0;                   // at most what the document takes
  bool full_ = false;
};

}  // namespace sim
