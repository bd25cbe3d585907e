/*
 * Builds the simulator's command in SimOptions, which RunSim runs unchanged, so a case that
 * adjusts those options differs only in what it adjusts.
 */
#include "sim_run.h"

namespace testsupport {

RunOptions SimOptions(const std::vector<std::string>& options, const std::string& feed) {
  RunOptions run;
  run.argv.push_back(BuiltProgram("lcdtext-sim"));
  run.argv.insert(run.argv.end(), options.begin(), options.end());
  run.input = feed;
  run.timeoutSeconds = 30;
  return run;
}

RunResult RunSim(const std::vector<std::string>& options, const std::string& feed) {
  return Run(SimOptions(options, feed));
}

}  // namespace testsupport
