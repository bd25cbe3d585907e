/*
 * Takes a run from its options to its exit status, whatever source feeds it. RunFrom sets the
 * order: the source prepares, the files open, the source starts and feeds, and the Ending it
 * returns decides in Run::End what is committed, reported and returned. The files, the live view
 * and the error listener belong to the Run and outlast a panel; the other views are made anew with
 * each one.
 */
#include "run.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <utility>

#include "animation_view.h"
#include "io_view.h"
#include "screen_view.h"
#include "svg_view.h"
#include "terminal.h"
#include "trace_view.h"
#include "vcd_view.h"

namespace sim {
namespace {

// Plain text on standard output when an option asks for it; else, unless the panel is drawn
// live, the final screen (as dots with --dots). The picture, the waveform and the animation go
// to their files.
std::vector<std::unique_ptr<panel::Listener>> MakeViews(const Options& options,
                                                        const panel::Machine& machine, Output& text,
                                                        OutputFile* svg, OutputFile* vcd,
                                                        OutputFile* animation, bool live) {
  std::vector<std::unique_ptr<panel::Listener>> views;
  if (options.io) views.push_back(std::make_unique<IoView>(text));
  if (options.trace) views.push_back(std::make_unique<TraceView>(text));
  bool textAsked = options.io || options.trace || options.screen;
  // With no text option and no live panel the forms are {true, false}, the plain screen; `dots`
  // alone, or with `io`, gives {false, true}; `io` alone makes no screen view.
  if (!live && (!textAsked || options.screen || options.dots)) {
    ScreenView::Forms forms{options.screen || !(textAsked || options.dots), options.dots};
    views.push_back(std::make_unique<ScreenView>(text, machine, options.rom, forms));
  }
  if (svg) views.push_back(std::make_unique<SvgView>(svg->output(), machine, options.rom));
  if (vcd) views.push_back(std::make_unique<VcdView>(vcd->output(), machine));
  if (animation) {
    // A guest's boot is long and mostly idle: the trace's animation has its idle stretches cut.
    Output& out = animation->output();
    // The callback keeps a reference to the file's Output, so the file has to outlive the view.
    views.push_back(
        std::make_unique<AnimationView>(out, machine, options.rom, !options.qemuTrace.empty(),
                                        [&out](const std::string& reason) { out.Fail(reason); }));
  }
  return views;
}

bool DrawsLive(const Options& options) {
  bool textAsked = options.io || options.trace || options.screen;
  return !textAsked && TerminalCanShowPanel(STDOUT_FILENO);
}

// Each failure on standard error; returns kOutputError.
int ReportFailures(const std::vector<std::string>& failures) {
  for (const std::string& failure : failures)
    Fail(failure, kOutputError);
  return kOutputError;
}

}  // namespace

int Fail(const std::string& text, int status) {
  std::fprintf(stderr, "lcdtext-sim: %s\n", text.c_str());
  return status;
}

void ErrorStop::OnHardwareError(panel::Micros t, std::string_view text) {
  if (stopped_) return;
  stopped_ = true;
  char at[64];
  // 16 characters before the number, at most 20 digits and 5 characters after it make 41: 64 bytes
  // hold any time.
  std::snprintf(at, sizeof at, "lcdtext-sim: at %" PRIu64 " us: ", t);
  report_ = at + std::string(text) + "\n";
}

void ErrorStop::Report() {
  // Flushed first, so that the text written before the error comes out ahead of it on a shared
  // terminal.
  text_.Flush();
  std::fputs(report_.c_str(), stderr);
}

Ending Ending::Ended(panel::Micros at, int status, int signal, std::string said) {
  Ending ending(How::kEnded);
  ending.at = at;
  ending.status = status;
  ending.signal = signal;
  ending.said = std::move(said);
  return ending;
}

Ending Ending::CutShort(int status, std::string said, int signal) {
  // `at` is not set: Run::End reads it for kEnded alone.
  Ending ending(How::kCutShort);
  ending.status = status;
  ending.said = std::move(said);
  ending.signal = signal;
  return ending;
}

Run::Run(const Options& options, Output& text, const SignalState& given)
    : options_(options),
      text_(text),
      given_(given),
      drawsLive_(sim::DrawsLive(options)),
      errors_(text) {}

bool Run::OpenFiles(std::string* error) {
  if (!options_.svgPath.empty() && !(files_.svg = OutputFile::Open(options_.svgPath, error)))
    return false;
  if (!options_.vcdPath.empty() && !(files_.vcd = OutputFile::Open(options_.vcdPath, error)))
    return false;
  if (!options_.animationPath.empty() &&
      !(files_.animation = OutputFile::Open(options_.animationPath, error)))
    return false;
  return true;
}

bool Run::WrittenSoFar() {
  // Each Flush stands before `&& ok`, so that one failed output does not keep the next from being
  // flushed.
  bool ok = text_.Flush();
  for (auto* file : files_.all())
    ok = (file == nullptr || file->output().Flush()) && ok;
  return ok;
}

// Goes on after a failure, so that the other files are still committed and each failure is told.
std::vector<std::string> Run::Complete() {
  std::vector<std::string> failures;
  if (!text_.Flush()) failures.push_back(text_.Failure());
  for (auto* file : files_.all()) {
    std::string error;
    if (file != nullptr && !file->Commit(&error)) failures.push_back(error);
  }
  return failures;
}

std::vector<std::string> Run::Failed() {
  std::vector<std::string> failures;
  if (text_.failed()) failures.push_back(text_.Failure());
  for (auto* file : files_.all())
    if (file != nullptr && file->output().failed()) failures.push_back(file->output().Failure());
  return failures;
}

// The reference returned holds until the next call, which destroys this panel. The first call
// leaves the newly opened files as they are; a later one has them start anew before the new views
// get them.
panel::Machine& Run::NewPanel(std::uint8_t controlAtPowerOn) {
  if (panel_) {
    for (auto* file : files_.all())
      if (file) file->StartAnew();
  }
  auto next = std::make_unique<Panel>(controlAtPowerOn);
  next->views = MakeViews(options_, next->machine, text_, files_.svg.get(), files_.vcd.get(),
                          files_.animation.get(), drawsLive_);
  // The live view moves to the new machine while the old one still exists; that one goes when
  // panel_ is replaced below.
  if (live_) {
    live_->Restart(next->machine);
    next->machine.AddListener(*live_);
  }
  for (auto& view : next->views)
    next->machine.AddListener(*view);
  next->machine.AddListener(errors_);
  panel_ = std::move(next);
  return panel_->machine;
}

LiveView* Run::ShowLive(bool feedOnTerminal) {
  // Null unless the panel is drawn live; a second call returns the view already there. NewPanel
  // has to come first, as the view is built on panel_'s machine.
  if (!drawsLive_ || live_) return live_.get();
  live_ = std::make_unique<LiveView>(STDOUT_FILENO, panel_->machine, PanelPace(options_),
                                     options_.rom, options_.dots, feedOnTerminal);
  panel_->machine.AddListener(*live_);
  return live_.get();
}

// Failed output outranks a hardware error: a stopped run whose file cannot be committed returns
// kOutputError, not kHardwareError. A run cut short commits nothing.
int Run::End(const Ending& ending) {
  using How = Ending::How;
  if (ending.how == How::kEnded) panel_->machine.End(ending.at);
  if (ending.how == How::kStopped) errors_.Report();
  if (live_) live_->Close();
  switch (ending.how) {
    case How::kOutputLost:
      return ReportFailures(Failed());
    case How::kCutShort:
      break;
    case How::kStopped:
    case How::kEnded:
      // The views show the panel as the end, or the hardware error, left it.
      if (auto failures = Complete(); !failures.empty()) return ReportFailures(failures);
      if (ending.how == How::kStopped) return kHardwareError;
      break;
  }
  if (!ending.said.empty()) Fail(ending.said, ending.status);
  // Has to come last: with SIGINT, say, the process ends inside this call and no destructor runs
  // after it.
  return EndBySignal(ending.signal, ending.status);
}

int RunFrom(Source& source, const Options& options, Output& text, const SignalState& given) {
  if (auto status = source.Prepare()) return *status;
  HoldRequestsToEnd();
  Run run(options, text, given);
  std::string error;
  if (!run.OpenFiles(&error)) return Fail(error, kUsageError);
  // A status from here bypasses Run::End, so no file is committed.
  if (auto status = source.Start(run)) return *status;
  // Comes after Start, so that Program() can name a process that Start has launched.
  LetRequestsIn(source.Program(), given.blocked);
  return run.End(source.Feed(run));
}

}  // namespace sim
