// Runs a program the way a user's shell would and collects what it printed, so that tests
// check the shipped binaries from the outside.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct RunOptions {
  std::vector<std::string> argv;  // argv[0] is the path of the program
  std::string input;              // written to standard input, which is then closed
  std::string stdinPath;          // if set, standard input is opened from this path instead
  // Added to (or replacing in) the test's own environment, which the child gets but for
  // LCDTEXT_SIM_PROGRAM: a test that runs another program in lcdtext's place says so here.
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::string> unsetEnv;
  std::function<void()> inChild;  // runs in the child just before exec (limits, privileges)
  int timeoutSeconds = 60;        // the child is killed after this, and the run reported as such
  // Set to their default action and unblocked in the child, whatever the test program was
  // started with (a script's background job ignores SIGINT and SIGQUIT): for a test whose
  // program must see them as a program started from a terminal does.
  std::vector<int> defaultSignals;
};

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // the exit status, or 128 + the signal's number, as a shell reports it
  bool timedOut = false;
};

RunResult Run(const RunOptions& options);

// The first PATH entry (or, without PATH, of the system's folders of programs) that holds an
// executable `name`, as a shell finds a command; "" when none does.
std::string FindOnPath(const std::string& name);

// Absolute paths of what the build produced.
std::string BuiltProgram(const std::string& name);          // in the build's bin/ or sbin/
std::string BuiltLibrary(const std::string& relativePath);  // below the build's lib folder

// The whole of a file (empty when it cannot be read), and a text cut at its line feeds.
std::string FileContents(const std::string& path);
std::vector<std::string> Lines(const std::string& text);

// A text as one line of words, as a reader reads it across its line breaks: a page that man
// justifies or breaks otherwise on another release still reads the same.
std::string Words(const std::string& text);

// Shows control bytes and bytes above 0x7E as \xHH, so a failure message shows them.
std::string Visible(const std::string& bytes);

}  // namespace testsupport
