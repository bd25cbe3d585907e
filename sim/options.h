// lcdtext-sim's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "char_rom.h"
#include "parallel_port.h"

namespace sim {

struct Options {
  bool fast = false;  // virtual clock: sleeps return at once
  bool trace = false;
  bool screen = false;
  bool io = false;
  bool dots = false;                  // the panel as dots: live, or the final panel as text
  panel::Rom rom = panel::Rom::kA00;  // the character generator every view draws with
  // The control register at power-on (--control), and whether it was given: a trace's port
  // comes out of its own reset.
  std::uint8_t control = panel::ParallelPort::kControlAtPowerOn;
  bool controlGiven = false;
  bool denyIoperm = false;
  unsigned speed = 0;     // N times the real pace; 0: the real pace
  std::string svgPath;    // picture of the panel at the end, if set
  std::string vcdPath;    // waveform of the panel's signals, if set
  std::string qemuTrace;  // --qemu-trace: the panel a QEMU guest drives, from QEMU's trace
  bool help = false;      // --help: the synopsis, and no run
  bool version = false;   // --version: the version, and no run
  // The whole run as an animated picture, if set (a file as svgPath and vcdPath are)
  std::string animationPath;
};

inline constexpr char kUsage[] =
    "usage: lcdtext-sim [--fast | --speed N] [--trace] [--screen] [--io] [--dots]\n"
    "                   [--rom a00|a02] [--svg FILE] [--vcd FILE] [--animation FILE]\n"
    "                   [--control 0xHH] [--deny-ioperm] < feed\n"
    "       lcdtext-sim --qemu-trace FILE [--fast | --speed N] [--trace] [--screen] [--io]\n"
    "                   [--dots] [--rom a00|a02] [--svg FILE] [--vcd FILE] [--animation FILE]\n"
    "                   [--control 0xHH]\n"
    "       lcdtext-sim --help | --version\n";

// The options, or nothing (with the reason in *error) for a command line that is not usable.
// --help and --version end the parsing where they stand, as the one thing to do.
std::optional<Options> ParseOptions(int argc, char** argv, std::string* error);

// How many of the panel's microseconds pass in one of the host's: N with --speed N, 1 at the
// real pace; nothing with --fast, whose virtual clock moves only with the program's sleeps.
std::optional<unsigned> PanelPace(const Options& options);

// Whether two of the files that the options name are one, by any of its names or by the name
// it would be made as (SameFile), with the reason in *error: no two of the picture, the
// waveform and the animation can share a file, and an output would write over the trace it
// shows.
bool NameOneFile(const Options& options, std::string* error);

}  // namespace sim
