// The live panel: when lcdtext-sim's standard output is a terminal, the module drawn in
// place and kept up to date as the panel changes, with a status line under it.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "char_rom.h"
#include "events.h"
#include "machine.h"
#include "terminal_panel.h"
#include "typed_ahead.h"

namespace sim {

class LiveView final : public panel::Listener {
 public:
  // `pace` is how many panel microseconds pass per real one, or nothing when the clock is
  // virtual and only the program's sleeps move it. Colour unless NO_COLOR says otherwise.
  // The cells as `rom` draws them; `dots` asks for the drawing's dots form. `feedOnTerminal`:
  // the program's feed is typed on standard input, a terminal (ReadsTyping).
  LiveView(int fd, const panel::Machine& machine, std::optional<unsigned> pace, panel::Rom rom,
           bool dots, bool feedOnTerminal);
  ~LiveView() override;
  LiveView(const LiveView&) = delete;
  LiveView& operator=(const LiveView&) = delete;

  void OnPortAccess(panel::Micros t, panel::Direction, std::uint16_t, std::uint8_t) override;
  void OnLatched(panel::Micros t, bool RS, std::uint8_t byte) override;
  void OnStateChanged(panel::Micros t) override;
  void OnHardwareError(panel::Micros t, std::string_view) override;
  void OnEnd(panel::Micros t) override;

  // Called while nothing happens on the machine: the panel's time goes on, and the blinking
  // cell with it; a change of the terminal's size (SIGWINCH) is drawn.
  void Tick();

  // Shows what the program wrote to its standard error under the drawing.
  void ShowBelow(std::string_view text);

  // Draws the last picture and hands the terminal back; later events change nothing.
  void Close();

  // Draws another machine from its power-on (a recorded run followed anew), in the same place;
  // the panel's time stands at 0 until its first port access.
  void Restart(const panel::Machine& machine);
  // From now on (until Restart) the panel's time is the host's clock since `zeroMicros`, in
  // microseconds since the epoch: a trace followed as it is written, whose accesses bear the
  // host's times from a first one at `zeroMicros`, is then shown at its own time, the same
  // whenever the drawing began, and an access that comes finds the time it shows.
  void CountFromHostClock(std::uint64_t zeroMicros);
  // Says `note` in the status line in place of the time and the cycles (what the drawing
  // waits for), until Note is called with an empty one.
  void Note(std::string note);

  // Whether the feed is typed on the terminal the panel is drawn on: lcdtext-sim then reads the
  // typing and passes it on to the program (InputRelay), beginning with what was typed ahead
  // (typed_ahead.h), which is shown under the drawing where the terminal had not shown it.
  bool ReadsTyping() const { return readsTyping_; }
  TypedAhead TakeTypedAhead() { return std::move(typedAhead_); }

 private:
  using Wall = std::chrono::steady_clock;

  panel::Micros PanelNow() const;
  panel::Micros HostClockNow() const;
  void Draw(panel::Micros now);
  void Finish(panel::Micros now);
  void ShowTypedAhead();
  void Write(const std::string& bytes) const;

  int fd_;
  const panel::Machine* machine_;
  std::optional<unsigned> pace_;
  panel::Rom rom_;
  bool readsTyping_;
  TypedAhead typedAhead_;  // read before the terminal's answer to where its cursor is
  TerminalPanel terminal_;
  PanelStatus status_;
  panel::Micros lastEvent_ = 0;
  Wall::time_point lastEventWall_ = Wall::now();
  Wall::time_point lastDraw_{};
  bool clockRunning_ = true;  // the panel's time moves with the wall clock, at pace_
  bool pending_ = true;
  bool finished_ = false;
  // When set, the panel's time is the host's clock since then (CountFromHostClock).
  std::optional<std::uint64_t> hostZero_;
};

}  // namespace sim
