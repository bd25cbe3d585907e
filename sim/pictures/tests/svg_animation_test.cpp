// The animation of a run, on glasses made by hand. Its document must grow with what changes on
// the glass and nothing else: an animation for a cell that never changed, or one repeated for
// every phase of a long blink, makes a film whose size follows the run's length or its idle
// time; a cut of an idle stretch that is no whole number of the blink's cycles puts a blinking
// cell out of phase; and a document let past its bound is a file no browser opens. What a
// browser shows of it at each moment is held against the picture in tests/sim/animation_test.py.
#include "svg_animation.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "glass.h"

namespace {

using panel::CellPosition;
using panel::Glass;
using panel::Glyph;
using panel::Micros;

constexpr Glyph kH = {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11, 0x00};
constexpr Glyph kI = {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E, 0x00};
constexpr Micros kSecond = 1'000'000;
constexpr Micros kBlinkCycle = 2 * panel::Controller::kBlinkPhaseTime;

Glass PowerOn() { return Glass{}; }  // the display off: every cell dark

Glass Lit(const std::vector<std::pair<CellPosition, Glyph>>& cells) {
  Glass glass;
  glass.displayOn = true;
  for (const auto& [cell, dots] : cells)
    glass.dots[static_cast<std::size_t>(cell.row)][static_cast<std::size_t>(cell.column)] = dots;
  return glass;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

TEST(SvgAnimation, OnlyTheCellsThatChangeGetAnAnimation) {
  sim::SvgAnimation animation(PowerOn(), false);
  ASSERT_TRUE(animation.Take(100'000, Lit({{{0, 0}, kH}})));
  ASSERT_TRUE(animation.Take(200'000, Lit({{{0, 0}, kH}, {{0, 1}, kI}})));
  Glass final = Lit({{{0, 0}, kH}, {{0, 1}, kI}, {{1, 19}, kH}});
  ASSERT_TRUE(animation.Take(300'000, final));
  std::string svg = animation.Draw(kSecond, final);
  EXPECT_EQ(Count(svg, "<animate "), 3u) << svg;
  EXPECT_EQ(Count(svg, "<use href=\"#"), 2u * 40u) << "the 40 unlit cells and the 40 lit ones";
  EXPECT_EQ(Count(svg, "</svg>\n"), 1u);
}

// The glass changes twice at one moment, the first time at power-on's own: what it shows from
// then on is the second, and nothing else.
TEST(SvgAnimation, OfTwoChangesAtOneMomentTheSecondIsShown) {
  sim::SvgAnimation atPowerOn(PowerOn(), false);
  ASSERT_TRUE(atPowerOn.Take(0, Lit({{{0, 0}, kH}})));
  ASSERT_TRUE(atPowerOn.Take(0, Lit({{{0, 0}, kI}})));
  EXPECT_EQ(Count(atPowerOn.Draw(kSecond, Lit({{{0, 0}, kI}})), "<animate "), 0u)
      << "the cell shows its final glyph all along";
  sim::SvgAnimation later(PowerOn(), false);
  ASSERT_TRUE(later.Take(100'000, Lit({{{0, 0}, kH}})));
  ASSERT_TRUE(later.Take(100'000, PowerOn()));
  EXPECT_EQ(Count(later.Draw(kSecond, PowerOn()), "<animate "), 0u)
      << "back to what it showed: no change at all";
}

// The same changes with seconds or an hour between them, and a cell that blinks for as long.
TEST(SvgAnimation, ItsSizeFollowsTheChangesNotTheRunsLengthNorItsIdleTime) {
  struct Drawn {
    std::size_t size;
    std::size_t animations;
    std::size_t repetitions;
  };
  std::vector<Drawn> drawn;
  for (Micros gap : {kSecond, 3600 * kSecond}) {
    SCOPED_TRACE(gap);
    sim::SvgAnimation animation(PowerOn(), false);
    Glass blinking = Lit({{{0, 0}, kH}});
    blinking.blink = CellPosition{0, 1};
    ASSERT_TRUE(animation.Take(100'000, blinking));
    Glass final = Lit({{{0, 0}, kH}, {{0, 1}, kI}});
    ASSERT_TRUE(animation.Take(100'000 + gap, final));
    std::string svg = animation.Draw(100'000 + 2 * gap, final);
    drawn.push_back({svg.size(), Count(svg, "<animate "), Count(svg, "repeatCount")});
  }
  EXPECT_EQ(drawn[0].animations, drawn[1].animations);
  EXPECT_EQ(drawn[1].repetitions, 1u) << "an hour of blinking is one repeating animation";
  EXPECT_LT(drawn[1].size - drawn[0].size, 64u) << "only the times' digits differ";
}

// A guest's boot: 30 s with nothing on the glass, and a minute more at its end.
TEST(SvgAnimation, IdleStretchesAreCutByWholeCyclesOfTheBlinkWhenAsked) {
  constexpr Micros kFirst = 100'000;
  constexpr Micros kSecondChange = kFirst + 30 * kSecond;
  constexpr Micros kEnd = kSecondChange + 60 * kSecond;
  constexpr Micros kShort = 1'500'000;  // shorter than what is kept: never cut
  for (bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "cut" : "kept");
    sim::SvgAnimation animation(PowerOn(), cut);
    ASSERT_TRUE(animation.Take(kFirst, Lit({{{0, 0}, kH}})));
    ASSERT_TRUE(animation.Take(kFirst + kShort, Lit({{{0, 0}, kI}})));
    EXPECT_EQ(animation.FilmTime(kFirst + kShort), kFirst + kShort);
    Glass final = Lit({{{0, 0}, kH}});
    ASSERT_TRUE(animation.Take(kSecondChange, final));
    Micros change = animation.FilmTime(kSecondChange);
    Micros end = animation.FilmTime(kEnd);
    std::string title = animation.Draw(kEnd, final);
    title = title.substr(title.find("<title>"), title.find("</title>") - title.find("<title>"));
    if (!cut) {
      EXPECT_EQ(change, kSecondChange);
      EXPECT_EQ(end, kEnd);
      EXPECT_EQ(title.find("played in"), std::string::npos) << title;
      continue;
    }
    Micros idle = change - (kFirst + kShort);
    EXPECT_GE(idle, sim::kIdleKept);
    EXPECT_LT(idle, sim::kIdleKept + kBlinkCycle);
    EXPECT_EQ((kSecondChange - change) % kBlinkCycle, 0u) << "the blink keeps its phase";
    EXPECT_GE(end - change, sim::kIdleKept);
    EXPECT_LT(end - change, sim::kIdleKept + kBlinkCycle);
    EXPECT_EQ((kEnd - end) % kBlinkCycle, 0u);
    EXPECT_NE(title.find("over a run of 90.1 s, played in "), std::string::npos) << title;
  }
}

// Every cell alternates between two glyphs at times to the microsecond, as at the real pace,
// until the animation refuses: the document of the changes it took is within the bound, and
// not far below it.
TEST(SvgAnimation, RefusesMoreOnceTheDocumentCouldPassItsBound) {
  auto glassOf = [](std::size_t step) {
    std::vector<std::pair<CellPosition, Glyph>> cells;
    for (int row = 0; row < panel::kVisibleRows; ++row)
      for (int column = 0; column < panel::kVisibleColumns; ++column)
        cells.push_back({{row, column}, step % 2 ? kH : kI});
    return Lit(cells);
  };
  auto timeOf = [](std::size_t step) { return 40'123 * static_cast<Micros>(step + 1); };
  sim::SvgAnimation animation(PowerOn(), false);
  std::size_t taken = 0;
  while (animation.Take(timeOf(taken), glassOf(taken)))
    ++taken;
  EXPECT_FALSE(animation.Take(timeOf(taken + 1), glassOf(taken + 1))) << "and takes no more";
  ASSERT_GT(taken, 0u);
  sim::SvgAnimation within(PowerOn(), false);
  for (std::size_t step = 0; step < taken; ++step)
    ASSERT_TRUE(within.Take(timeOf(step), glassOf(step)));
  std::string svg = within.Draw(timeOf(taken), glassOf(taken - 1));
  EXPECT_LE(svg.size(), sim::kMaxAnimationBytes);
  EXPECT_GT(svg.size(), sim::kMaxAnimationBytes / 2);
}

}  // namespace
