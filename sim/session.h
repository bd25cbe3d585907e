// What a run of lcdtext-sim shows and writes, whatever drives its panel (a program, or a
// recorded trace): the views the options ask for, the files of --svg, --vcd and --animation,
// and the statuses and messages with which a run ends.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "events.h"
#include "live_view.h"
#include "machine.h"
#include "options.h"
#include "output.h"
#include "output_file.h"

namespace sim {

inline constexpr int kUsageError = 2;
inline constexpr int kHardwareError = 3;
inline constexpr int kNotAttached = 4;
inline constexpr int kOutputError = 5;
inline constexpr int kNoSharedMemory = 6;  // for the records: a limit of the system's, or none
inline constexpr int kTraceStepsBack = 7;  // --qemu-trace: the log's time goes back at a line
inline constexpr int kCannotRun = 127;

// "lcdtext-sim: <text>" on standard error; returns `status`.
int Fail(const std::string& text, int status);

// Once the views are done, a run that a signal ended (Ctrl-C, a termination request) ends by
// that signal, as the shell that started it expects of a program stopped so: a script stops
// too. With `signal` 0, returns `status`.
int EndBySignal(int signal, int status);

// The files that --svg, --vcd and --animation name, all opened before anything is written, so
// that a command line that cannot be carried out leaves every file as it was.
struct Files {
  std::unique_ptr<OutputFile> svg;
  std::unique_ptr<OutputFile> vcd;
  std::unique_ptr<OutputFile> animation;
};

bool OpenFiles(const Options& options, Files* files, std::string* error);

// Writes what the views gathered so far; false once an output has failed.
bool WrittenSoFar(Output& text, Files& files);

// The reasons why outputs could not be written: none when the text is written and the files
// are in their places.
std::vector<std::string> Complete(Output& text, Files& files);

// The reasons of the outputs that have failed.
std::vector<std::string> Failed(Output& text, Files& files);

// Each failure on standard error; returns kOutputError.
int ReportFailures(const std::vector<std::string>& failures);

struct Views {
  std::vector<std::unique_ptr<panel::Listener>> all;
  LiveView* live = nullptr;  // set when the panel is drawn live on the terminal
};

// Whether the options leave the panel to the live drawing: no text view asked for, and
// standard output a terminal with room for it.
bool DrawsLive(const Options& options);

// Plain text on standard output when an option asks for it; else, on a terminal, the live
// panel (in its dots form with --dots), and otherwise the final screen (as dots with --dots).
// The picture and the waveform go to their files. `feedOnTerminal`: see LiveView.
Views MakeViews(const Options& options, const panel::Machine& machine, Output& text, Files& files,
                bool feedOnTerminal);

// The views apart from the live panel, for a run whose live panel is kept (LiveView::Restart).
std::vector<std::unique_ptr<panel::Listener>> MakeOtherViews(const Options& options,
                                                             const panel::Machine& machine,
                                                             Output& text, Files& files, bool live);

}  // namespace sim
