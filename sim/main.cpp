// lcdtext-sim: runs the lcdtext installed beside it on an emulated panel, with the feed on
// standard input, or follows the panel that a QEMU guest drives, from QEMU's trace of its
// port, and shows what the panel went through.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "options.h"
#include "output.h"
#include "program_source.h"
#include "requests_to_end.h"
#include "run.h"
#include "trace_source.h"

namespace {

// --help and --version: their text, on standard output.
int Tell(const char* text, sim::Output& out) {
  out.Write(text);
  if (!out.Flush()) return sim::Fail(out.Failure(), sim::kOutputError);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const sim::SignalState given = sim::CurrentSignalState();
  sim::HoldClosedStandardStreams();
  // A file grown past the size limit (ulimit -f) is an output that cannot be written, reported
  // as any other, and not an end without a word. The program gets the default back.
  signal(SIGXFSZ, SIG_IGN);
  sim::Output text(STDOUT_FILENO, "standard output");
  std::string error;
  auto options = sim::ParseOptions(argc, argv, &error);
  if (!options) {
    std::fprintf(stderr, "lcdtext-sim: %s\n%s", error.c_str(), sim::kUsage);
    return sim::kUsageError;
  }
  if (options->help) return Tell(sim::kUsage, text);
  if (options->version) return Tell("lcdtext-sim " LCDTEXT_SIM_VERSION "\n", text);
  if (sim::NameOneFile(*options, &error)) return sim::Fail(error, sim::kUsageError);
  if (!options->qemuTrace.empty()) {
    sim::TraceSource trace;
    return sim::RunFrom(trace, *options, text, given);
  }
  sim::ProgramSource program;
  return sim::RunFrom(program, *options, text, given);
}
