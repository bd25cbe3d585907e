#include "svg_animation.h"

#include <algorithm>
#include <map>

#include "hd44780.h"
#include "svg_panel.h"

namespace sim {
namespace {

using panel::CellPosition;
using panel::Glyph;
using panel::Micros;
using svg::Format;

// The blink: the lit phase from power-on, then the other, each kBlinkPhaseTime long.
constexpr Micros kPhase = panel::Controller::kBlinkPhaseTime;
constexpr Micros kCycle = 2 * kPhase;

constexpr Glyph kDark{};
constexpr Glyph kAllOn = {0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F};

bool LitPhase(Micros t) { return t / kPhase % 2 == 0; }

// Upper bounds of what the document takes, for its bound: a change of a cell in its animation's
// values and key times (a reference of "#" and up to 4 letters, and a time of "0." and up to
// 16 digits, for a run of up to 10^10 s, each with its ";"); a stretch of blinking (the changes
// up to its first cycle, and the repeating animation's element); and what every document holds
// (the board, the glass, and each cell with its animation around its values).
constexpr std::size_t kChangeBytes = 25;
constexpr std::size_t kBlinkBytes = 3 * kChangeBytes + 256;
constexpr std::size_t kDocumentBytes = 32 * 1024 + 40 * 192;

// A time in seconds, to the microsecond, without trailing zeros: "5.86", "0".
std::string Decimal(Micros t) {
  std::string text = std::to_string(t / 1'000'000);
  if (Micros micros = t % 1'000'000; micros != 0) {
    std::string fraction = Format("%06llu", static_cast<unsigned long long>(micros));
    text += "." + fraction.substr(0, fraction.find_last_not_of('0') + 1);
  }
  return text;
}

// A clock value of SMIL's: "5.86s".
std::string Seconds(Micros t) { return Decimal(t) + "s"; }

// A cell's animation runs over a simple duration of a power of ten seconds, at least the run's
// length, so that each key time, a fraction of it, is written exactly: "0.1234567" is 1.234567 s
// of 10 s.
Micros DecimalDuration(Micros length) {
  Micros duration = 1'000'000;
  while (duration < length)
    duration *= 10;
  return duration;
}

std::string KeyTime(Micros t, Micros duration) {
  if (t == 0) return "0";
  int digits = 0;
  for (Micros d = duration; d > 1; d /= 10)
    ++digits;
  std::string fraction = Format("%0*llu", digits, static_cast<unsigned long long>(t));
  return "0." + fraction.substr(0, fraction.find_last_not_of('0') + 1);
}

// Short ids for the patterns of dots, in the order the document first draws them: A to Z, then
// AA, AB, ... (the picture's own ids are lower case).
std::string IdOf(std::size_t index) {
  std::string id;
  for (std::size_t n = index + 1; n > 0; n = (n - 1) / 26)
    id.insert(id.begin(), static_cast<char>('A' + (n - 1) % 26));
  return id;
}

class GlyphIds {
 public:
  std::string Ref(const Glyph& glyph) {
    auto [where, added] = ids_.try_emplace(glyph, IdOf(ids_.size()));
    if (added) order_.push_back(glyph);
    return "#" + where->second;
  }
  std::string Definitions() const {
    std::string out;
    for (const Glyph& glyph : order_)
      out += "<g id=\"" + ids_.at(glyph) + "\">" + svg::DotRects(glyph) + "</g>\n";
    return out;
  }

 private:
  std::map<Glyph, std::string> ids_;
  std::vector<Glyph> order_;
};

// What one cell's main element shows from each moment on, and the stretches in which it leaves
// the blink to a repeating animation of its own.
struct Shown {
  Micros at;
  Glyph dots;
};
struct Blinking {
  Micros begin;  // the start of a cycle of the blink, so that the repetition keeps its phase
  Micros end;
  Glyph dots;  // shown in the dark phase
};

void Show(std::vector<Shown>& shown, Micros at, const Glyph& dots) {
  if (!shown.empty() && shown.back().at == at) shown.pop_back();
  if (shown.empty() || shown.back().dots != dots) shown.push_back({at, dots});
}

struct CellFilm {
  std::vector<Shown> shown;
  std::vector<Blinking> blinking;
};

// A cell's changes up to `length` as its element and its repeating animations show them.
CellFilm FilmOf(const std::vector<SvgAnimation::Change>& changes, Micros length) {
  CellFilm film;
  for (std::size_t i = 0; i < changes.size() && changes[i].at < length; ++i) {
    Micros from = changes[i].at;
    Micros to = i + 1 < changes.size() ? std::min(changes[i + 1].at, length) : length;
    const SvgAnimation::Look& look = changes[i].look;
    if (!look.blinks) {
      Show(film.shown, from, look.dots);
      continue;
    }
    // Up to the next cycle of the blink, its phases are the element's own changes; from there
    // on a repeating animation's, which keeps the phase since it starts with a cycle.
    Micros cycle = (from + kCycle - 1) / kCycle * kCycle;
    for (Micros at = from; at < to && at < cycle; at = (at / kPhase + 1) * kPhase)
      Show(film.shown, at, LitPhase(at) ? kAllOn : look.dots);
    if (cycle < to) {
      Show(film.shown, cycle, kDark);
      film.blinking.push_back({cycle, to, look.dots});
    }
  }
  return film;
}

// The animation of an element's reference: `values` from the moments `keyTimes` on.
std::string HrefAnimation(const std::string& values, const std::string& keyTimes,
                          const std::string& timing) {
  return R"svg(<animate attributeName="href" values=")svg" + values + R"svg(" keyTimes=")svg" +
         keyTimes + R"svg(" )svg" + timing + R"svg( calcMode="discrete"/>)svg";
}

std::string Placed(const std::string& ref, CellPosition cell) {
  return Format(R"svg(href="%s" x="%.1f" y="%.1f")svg", ref.c_str(), svg::CellX(cell.column),
                svg::CellY(cell.row));
}

// One cell: as the picture draws it when nothing changed there, else with its animation, and
// its stretches of blinking (in *repeats, drawn after the cells).
std::string DrawCell(CellPosition cell, const CellFilm& film, const Glyph& final, Micros length,
                     GlyphIds& ids, std::string* repeats) {
  std::string base = ids.Ref(final);
  bool still = film.blinking.empty() && film.shown.size() <= 1 &&
               (film.shown.empty() || film.shown[0].dots == final);
  if (still) return "<use " + Placed(base, cell) + "/>\n";
  Micros duration = DecimalDuration(length);
  std::string values;
  std::string keyTimes;
  for (const Shown& shown : film.shown) {
    values += (values.empty() ? "" : ";") + ids.Ref(shown.dots);
    keyTimes += (keyTimes.empty() ? "" : ";") + KeyTime(shown.at, duration);
  }
  for (const Blinking& blinking : film.blinking) {
    std::string timing = "dur=\"" + Seconds(kCycle) + "\" begin=\"" + Seconds(blinking.begin) +
                         "\" end=\"" + Seconds(blinking.end) + "\" repeatCount=\"indefinite\"";
    *repeats += "<use " + Placed(ids.Ref(kDark), cell) + ">" +
                HrefAnimation(ids.Ref(kAllOn) + ";" + ids.Ref(blinking.dots), "0;0.5", timing) +
                "</use>\n";
  }
  std::string timing = "dur=\"" + Seconds(duration) + "\" end=\"" + Seconds(length) + "\"";
  return "<use " + Placed(base, cell) + ">" + HrefAnimation(values, keyTimes, timing) + "</use>\n";
}

}  // namespace

SvgAnimation::SvgAnimation(const panel::Glass& atPowerOn, bool cutIdle)
    : cutIdle_(cutIdle),
      cells_(static_cast<std::size_t>(panel::kVisibleRows * panel::kVisibleColumns)),
      bytes_(kDocumentBytes) {
  for (int row = 0; row < panel::kVisibleRows; ++row) {
    for (int column = 0; column < panel::kVisibleColumns; ++column) {
      Look look = LookOf(atPowerOn, {row, column});
      Changes({row, column}).push_back({0, look});
      Count(look);
    }
  }
}

SvgAnimation::Look SvgAnimation::LookOf(const panel::Glass& glass, CellPosition cell) {
  panel::Glass steady = glass;
  steady.blinkPhaseLit = false;  // the blink's lit phase is the animation's to draw
  return {panel::LitDots(steady, cell), glass.displayOn && glass.blink == cell};
}

std::vector<SvgAnimation::Change>& SvgAnimation::Changes(CellPosition cell) {
  return cells_[static_cast<std::size_t>(cell.row * panel::kVisibleColumns + cell.column)];
}

const std::vector<SvgAnimation::Change>& SvgAnimation::Changes(CellPosition cell) const {
  return cells_[static_cast<std::size_t>(cell.row * panel::kVisibleColumns + cell.column)];
}

void SvgAnimation::Count(const Look& look) {
  for (const Glyph& dots : {look.dots, look.blinks ? kAllOn : look.dots}) {
    if (glyphs_.insert(dots).second) bytes_ += svg::DotRects(dots).size() + 32;
  }
  bytes_ += look.blinks ? kBlinkBytes : kChangeBytes;
}

bool SvgAnimation::Take(Micros t, const panel::Glass& glass) {
  if (full_) return false;
  bool changed = false;
  for (int row = 0; row < panel::kVisibleRows && !changed; ++row) {
    for (int column = 0; column < panel::kVisibleColumns && !changed; ++column)
      changed = LookOf(glass, {row, column}) != Changes({row, column}).back().look;
  }
  if (!changed) return true;
  if (cutIdle_ && t - lastChange_ > kIdleKept)
    cut_ += (t - lastChange_ - kIdleKept) / kCycle * kCycle;
  lastChange_ = t;
  Micros at = t - cut_;
  for (int row = 0; row < panel::kVisibleRows; ++row) {
    for (int column = 0; column < panel::kVisibleColumns; ++column) {
      Look look = LookOf(glass, {row, column});
      std::vector<Change>& changes = Changes({row, column});
      if (look == changes.back().look) continue;
      Count(look);
      if (changes.back().at != at) {
        changes.push_back({at, look});
        continue;
      }
      // Two changes at one moment: the glass shows the second, which may be what it showed.
      changes.back().look = look;
      if (changes.size() > 1 && changes[changes.size() - 2].look == look) changes.pop_back();
    }
  }
  full_ = bytes_ > kMaxAnimationBytes;
  return !full_;
}

Micros SvgAnimation::FilmTime(Micros t) const {
  Micros cut = cut_;
  if (cutIdle_ && t > lastChange_ && t - lastChange_ > kIdleKept)
    cut += (t - lastChange_ - kIdleKept) / kCycle * kCycle;
  return t - cut;
}

std::string SvgAnimation::Draw(Micros end, const panel::Glass& final) const {
  Micros length = FilmTime(end);
  GlyphIds ids;
  std::string cells;
  std::string repeats;
  for (int row = 0; row < panel::kVisibleRows; ++row) {
    for (int column = 0; column < panel::kVisibleColumns; ++column) {
      CellPosition cell{row, column};
      cells += DrawCell(cell, FilmOf(Changes(cell), length), panel::LitDots(final, cell), length,
                        ids, &repeats);
    }
  }
  std::string title = "2x20 character panel over a run of " + Decimal(end) + " s";
  if (length != end) title += ", played in " + Decimal(length) + " s with its idle stretches cut";
  return svg::Header(title) +
         "<desc>It plays once, on the panel's clock, and then shows the panel as the run left it."
         "</desc>\n" +
         svg::Definitions(ids.Definitions()) + svg::Board() + svg::Glass() +
         Format(R"svg(<g class="lit" fill="%s">
)svg",
                svg::kLitColour) +
         cells + repeats + "</g>\n</svg>\n";
}

}  // namespace sim
