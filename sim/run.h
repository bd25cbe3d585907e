// One run of lcdtext-sim, whatever drives its panel: a program it launches (program/) or a
// QEMU guest's trace of its port (qemu/). The run holds what both have alike: the requests to
// end, the views the options ask for on a machine from its power-on, the live panel and its
// pace, the files of --svg, --vcd and --animation, and the end of the run, with its status; a
// source gives only the accesses.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "events.h"
#include "live_view.h"
#include "machine.h"
#include "options.h"
#include "output.h"
#include "output_file.h"
#include "requests_to_end.h"

namespace sim {

inline constexpr int kUsageError = 2;
inline constexpr int kHardwareError = 3;
inline constexpr int kNotAttached = 4;
inline constexpr int kOutputError = 5;
inline constexpr int kNoSharedMemory = 6;  // for the records: a limit of the system's, or none
// --qemu-trace: the reading stopped at a line, where the log's time goes back or that holds no
// access as QEMU writes one.
inline constexpr int kTraceStepsBack = 7;
inline constexpr int kCannotRun = 127;

// "lcdtext-sim: <text>" on standard error; returns `status`.
int Fail(const std::string& text, int status);

// Keeps the first hardware error, which stops the run, for Report: "lcdtext-sim: at <t> us:
// <what>" on stderr, after what the text views wrote before it; what follows it is left
// unshown.
class ErrorStop final : public panel::Listener {
 public:
  explicit ErrorStop(Output& text) : text_(text) {}
  void OnHardwareError(panel::Micros t, std::string_view text) override;
  bool stopped() const { return stopped_; }
  void Report();

 private:
  Output& text_;
  bool stopped_ = false;
  std::string report_;
};

// How a source's accesses came to an end, and so how the run ends.
struct Ending {
  enum class How {
    kEnded,       // no more accesses: the views' last word, the files put in place
    kStopped,     // a hardware error stopped the run (ErrorStop): the views as it left the panel
    kOutputLost,  // an output could not be written: no file put in place
    kCutShort,    // the run cannot go on: nothing more shown, no file put in place
  };
  // At `at`, the panel's time at the end; `signal`: the request to end that ended the run, if
  // one did; `said` after the views, if anything.
  static Ending Ended(panel::Micros at, int status, int signal = 0, std::string said = {});
  static Ending Stopped() { return Ending(How::kStopped); }
  static Ending OutputLost() { return Ending(How::kOutputLost); }
  static Ending CutShort(int status, std::string said = {}, int signal = 0);

  How how;
  int status = 0;  // kEnded and kCutShort: the status to end with, unless an output fails
  int signal = 0;
  panel::Micros at = 0;
  std::string said;

 private:
  explicit Ending(How way) : how(way) {}
};

class Run;

// What drives the panel: its accesses, fed into the run's machine.
class Source {
 public:
  virtual ~Source() = default;
  // What the run needs before any file is opened, so that a run that cannot be had leaves
  // every file as it was; the status to end with when it cannot be had.
  virtual std::optional<int> Prepare() { return std::nullopt; }
  // With the files open and the requests to end held back: starts what drives the panel; the
  // status to end with when it cannot be started. The requests come in once it has started.
  virtual std::optional<int> Start(Run&) { return std::nullopt; }
  // The program that the requests to end go on to, once started; none (-1) for a source that
  // ends at the request itself.
  virtual pid_t Program() const { return -1; }
  // Feeds the accesses to the run's machine until they end or the run must stop.
  virtual Ending Feed(Run& run) = 0;
};

// Prepares the source, opens the files, starts the source and feeds its accesses to the views,
// then ends the run: the views shown, the files put in place, and the status, or the signal, to
// end with.
// `given`: the signals as lcdtext-sim was started with them.
int RunFrom(Source& source, const Options& options, Output& text, const SignalState& given);

// What a source drives and reads while it feeds.
class Run {
 public:
  Run(const Options& options, Output& text, const SignalState& given);
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // The files that --svg, --vcd and --animation name, all opened before anything is written,
  // so that a command line that cannot be carried out leaves every file as it was; false, with the
  // reason in *error, when one cannot be written.
  bool OpenFiles(std::string* error);

  const Options& options() const { return options_; }
  const SignalState& given() const { return given_; }
  ErrorStop& errors() { return errors_; }

  // A machine from its power-on with the views on it. One after the first drops what the views
  // on the last wrote to the files, and the live panel, when there is one, draws it in the same
  // place, its time standing at 0 until its first port access.
  panel::Machine& NewPanel(std::uint8_t controlAtPowerOn);
  panel::Machine& machine() { return panel_->machine; }

  // Whether the options leave the panel to the live drawing: no text view asked for, and
  // standard output a terminal with room for it.
  bool DrawsLive() const { return drawsLive_; }
  // When the panel is drawn live: draws it from now on, at the options' pace; `feedOnTerminal`:
  // see LiveView. Nothing otherwise.
  LiveView* ShowLive(bool feedOnTerminal);
  LiveView* live() { return live_.get(); }

  // Writes what the views gathered so far; false once an output has failed.
  bool WrittenSoFar();

  // The status to end with, after the views' last word.
  int End(const Ending& ending);

 private:
  struct Files {
    std::unique_ptr<OutputFile> svg;
    std::unique_ptr<OutputFile> vcd;
    std::unique_ptr<OutputFile> animation;
    // Each of them, opened or not (nullptr).
    std::array<OutputFile*, 3> all() const { return {svg.get(), vcd.get(), animation.get()}; }
  };
  // The reasons why outputs could not be written: none when the text is written and the files
  // are in their places.
  std::vector<std::string> Complete();
  // The reasons of the outputs that have failed.
  std::vector<std::string> Failed();

  // The machine and the views on it, all but the live panel, which stays from panel to panel.
  struct Panel {
    explicit Panel(std::uint8_t controlAtPowerOn) : machine(controlAtPowerOn) {}
    panel::Machine machine;
    std::vector<std::unique_ptr<panel::Listener>> views;  // after the machine: they read it
  };

  const Options& options_;
  Output& text_;
  const SignalState& given_;
  Files files_;  // before the panel: its views write to them
  bool drawsLive_;
  ErrorStop errors_;
  std::unique_ptr<Panel> panel_;
  std::unique_ptr<LiveView> live_;  // after the panel: it reads its machine
};

}  // namespace sim
