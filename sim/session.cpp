/*
 * Turns the options into output files and listeners on the machine, and gathers what went wrong
 * with the outputs at the end. OpenFiles comes first: MakeOtherViews makes a file's view only
 * where its pointer is set. Files must outlive the views, as the animation's failure callback
 * holds a reference to its output. WrittenSoFar flushes while a run goes on, Complete also commits
 * the files, and Failed only collects failures already recorded.
 */
#include "session.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iterator>
#include <optional>
#include <tuple>

#include "animation_view.h"
#include "io_view.h"
#include "screen_view.h"
#include "svg_view.h"
#include "terminal.h"
#include "trace_view.h"
#include "vcd_view.h"

namespace sim {

int Fail(const std::string& text, int status) {
  std::fprintf(stderr, "lcdtext-sim: %s\n", text.c_str());
  return status;
}

// The default action is restored first: with a handler set or the signal ignored, raise would
// return and the process would end with an ordinary status.
int EndBySignal(int signal, int status) {
  if (signal == 0) return status;
  std::signal(signal, SIG_DFL);
  std::raise(signal);
  return status;  // not reached: the default action of these signals ends the process
}

// An empty path leaves its pointer null, which the functions below skip. On failure, the files
// opened so far stay in *files.
bool OpenFiles(const Options& options, Files* files, std::string* error) {
  if (!options.svgPath.empty() && !(files->svg = OutputFile::Open(options.svgPath, error)))
    return false;
  if (!options.vcdPath.empty() && !(files->vcd = OutputFile::Open(options.vcdPath, error)))
    return false;
  if (!options.animationPath.empty() &&
      !(files->animation = OutputFile::Open(options.animationPath, error)))
    return false;
  // Two names can lead to one file that neither named before it was made (two dangling links).
  const std::tuple<const char*, OutputFile*, const std::string*> opened[] = {
      {"--svg", files->svg.get(), &options.svgPath},
      {"--vcd", files->vcd.get(), &options.vcdPath},
      {"--animation", files->animation.get(), &options.animationPath}};
  // Three entries give three pairs: svg with vcd, svg with animation, vcd with animation. Device
  // and inode tell one file from another whatever path led to it.
  for (auto a = std::begin(opened); a != std::end(opened); ++a) {
    for (auto b = a + 1; b != std::end(opened); ++b) {
      auto [firstName, first, firstPath] = *a;
      auto [secondName, second, secondPath] = *b;
      if (first && second && first->device() == second->device() &&
          first->inode() == second->inode()) {
        *error =
            std::string(firstName) + " and " + secondName + " name the same file: " + *secondPath;
        return false;
      }
    }
  }
  return true;
}

bool WrittenSoFar(Output& text, Files& files) {
  // Each flush stands to the left of its && so that it runs even after an earlier output has
  // failed.
  bool ok = text.Flush();
  for (auto* file : {files.svg.get(), files.vcd.get(), files.animation.get()})
    ok = (file == nullptr || file->output().Flush()) && ok;
  return ok;
}

std::vector<std::string> Complete(Output& text, Files& files) {
  std::vector<std::string> failures;
  if (!text.Flush()) failures.push_back(text.Failure());
  for (auto* file : {files.svg.get(), files.vcd.get(), files.animation.get()}) {
    std::string error;
    // A failure does not end the loop: the other files are still committed, and each reason is
    // kept.
    if (file != nullptr && !file->Commit(&error)) failures.push_back(error);
  }
  return failures;
}

std::vector<std::string> Failed(Output& text, Files& files) {
  std::vector<std::string> failures;
  if (text.failed()) failures.push_back(text.Failure());
  for (auto* file : {files.svg.get(), files.vcd.get(), files.animation.get()})
    if (file != nullptr && file->output().failed()) failures.push_back(file->output().Failure());
  return failures;
}

// Returns kOutputError for an empty list too, so the caller checks for failures first.
int ReportFailures(const std::vector<std::string>& failures) {
  for (const std::string& failure : failures)
    Fail(failure, kOutputError);
  return kOutputError;
}

bool DrawsLive(const Options& options) {
  // The dots option does not count as text here, so it can go with the live panel.
  bool textAsked = options.io || options.trace || options.screen;
  return !textAsked && TerminalCanShowPanel(STDOUT_FILENO);
}

std::vector<std::unique_ptr<panel::Listener>> MakeOtherViews(const Options& options,
                                                             const panel::Machine& machine,
                                                             Output& text, Files& files,
                                                             bool live) {
  std::vector<std::unique_ptr<panel::Listener>> views;
  if (options.io) views.push_back(std::make_unique<IoView>(text));
  if (options.trace) views.push_back(std::make_unique<TraceView>(text));
  bool textAsked = options.io || options.trace || options.screen;
  // Without live drawing: no option gives rows only, dots alone gives dots only, screen with dots
  // gives both, and io alone makes no screen view.
  if (!live && (!textAsked || options.screen || options.dots)) {
    ScreenView::Forms forms{options.screen || !(textAsked || options.dots), options.dots};
    views.push_back(std::make_unique<ScreenView>(text, machine, options.rom, forms));
  }
  if (files.svg)
    views.push_back(std::make_unique<SvgView>(files.svg->output(), machine, options.rom));
  if (files.vcd) views.push_back(std::make_unique<VcdView>(files.vcd->output(), machine));
  if (files.animation) {
    // A guest's boot is long and mostly idle: the trace's film has its idle stretches cut.
    Output& out = files.animation->output();
    views.push_back(
        std::make_unique<AnimationView>(out, machine, options.rom, !options.qemuTrace.empty(),
                                        [&out](const std::string& reason) { out.Fail(reason); }));
  }
  return views;
}

Views MakeViews(const Options& options, const panel::Machine& machine, Output& text, Files& files,
                bool feedOnTerminal) {
  Views views;
  bool live = DrawsLive(options);
  views.all = MakeOtherViews(options, machine, text, files, live);
  if (live) {
    std::optional<unsigned> pace;
    // Fast leaves the pace empty; otherwise a speed of 0 stands for 1, and a speed of 4 gives 4.
    if (!options.fast) pace = options.speed != 0 ? options.speed : 1;
    auto drawing = std::make_unique<LiveView>(STDOUT_FILENO, machine, pace, options.rom,
                                              options.dots, feedOnTerminal);
    // Taken before the move, which empties `drawing` but leaves the object where it is; the
    // pointer holds as long as views.all keeps it.
    views.live = drawing.get();
    views.all.insert(views.all.begin(), std::move(drawing));
  }
  return views;
}

}  // namespace sim
