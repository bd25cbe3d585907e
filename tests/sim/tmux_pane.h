// A tmux server of a test's own, with one pane running lcdtext-sim (or any shell command),
// read back as a person sees the terminal: for the tests of the live panel.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "run_program.h"
#include "temp_dir.h"

namespace simtest {

using testsupport::Lines;
using testsupport::RunResult;
using testsupport::Visible;
using Environment = std::vector<std::pair<std::string, std::string>>;

inline RunResult Launch(std::vector<std::string> argv, const std::string& stdinPath,
                        const Environment& env = {}) {
  testsupport::RunOptions options;
  options.argv = std::move(argv);
  options.stdinPath = stdinPath;
  options.env = env;
  options.unsetEnv = {"TMUX"};  // the test may itself run inside tmux
  options.timeoutSeconds = 30;
  return testsupport::Run(options);
}

// A row of the live drawing's glass as the pane shows it, the text (in ASCII) padded to the
// panel's 20 cells.
inline std::string GlassRow(const std::string& text) {
  return "│ " + text + std::string(text.size() < 20 ? 20 - text.size() : 0, ' ') + " │";
}

// The demo's rows at its end.
inline const std::string kTopRow = GlassRow("Hello from lcdtext");
inline const std::string kBottomRow = GlassRow("2x20 HD44780 panel");

// A tmux server of the test's own, with one pane (80x24 unless asked) running a shell command.
class Pane : public ::testing::Test {
 protected:
  void SetUp() override {
    tmux_ = testsupport::FindOnPath("tmux");
    ASSERT_FALSE(tmux_.empty()) << "tmux is not installed (.ci/install-deps installs it)";
    ASSERT_FALSE(dir_.empty()) << "no folder for the test's files";
  }
  // Before the folder goes: the server's socket is in it.
  void TearDown() override {
    if (started_) EndServer();
  }

  // Ends what runs in the pane before the server: a server that ends first hangs the pane up,
  // and a program that is still running then ends on SIGHUP, unseen by any test (a sanitizer's
  // leak check at that exit was seen to spin for good, a core lost to the rest of the suite).
  // The pane's shell leads the process group of everything it started.
  void EndServer() {
    std::string pane = Show("#{pane_pid}");
    auto leader = static_cast<pid_t>(std::strtol(pane.c_str(), nullptr, 10));
    if (leader > 1) kill(-leader, SIGKILL);
    Tmux({"kill-server"});
  }

  RunResult Tmux(std::vector<std::string> arguments, Environment env = {}) {
    std::string socket = dir_ + "/socket" + std::to_string(server_);
    std::vector<std::string> argv = {tmux_, "-S", socket, "-f", "/dev/null"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    env.emplace_back("LC_ALL", "C.UTF-8");  // the pane shows UTF-8 whatever the caller's locale
    return Launch(argv, "/dev/null", env);
  }

  // The shell reports lcdtext-sim's status once it ends; a Ctrl-C ends only what runs in it.
  // Each run gets a server of its own: one just told to end may still hold its socket.
  void Start(const std::string& command, Environment env = {}, int columns = 80, int rows = 24) {
    if (started_) EndServer();
    started_ = true;
    ++server_;
    std::string script = "trap : INT; " + command + "; echo \"EXIT=$?\"; sleep 60";
    auto started = Tmux({"new-session", "-d", "-x", std::to_string(columns), "-y",
                         std::to_string(rows), "/bin/sh", "-c", script},
                        std::move(env));
    ASSERT_EQ(started.status, 0) << started.err;
  }

  std::string Screen(bool withAttributes = false) {
    std::vector<std::string> capture = {"capture-pane", "-p"};
    if (withAttributes) capture.push_back("-e");
    return Tmux(capture).out;
  }

  std::string Show(const std::string& format) {
    std::string shown = Tmux({"display-message", "-p", format}).out;
    return shown.substr(0, shown.find('\n'));
  }

  bool WaitFor(const std::string& text, int seconds = 15) {
    return WaitUntil(
        [&](const std::string& screen) { return screen.find(text) != std::string::npos; }, seconds);
  }

  bool WaitUntil(const std::function<bool(const std::string&)>& shown, int seconds = 15) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      if (shown(Screen())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // The drawing's five lines stand at the top of the pane, the shell's report right below.
  void ExpectPanelThenRestoredShell(const std::vector<std::string>& report) {
    std::vector<std::string> lines = Lines(Screen());
    std::vector<std::string> withAttributes = Lines(Screen(true));
    ASSERT_GE(lines.size(), 5 + report.size()) << Screen();
    ASSERT_GE(withAttributes.size(), 5 + report.size()) << Screen();
    EXPECT_EQ(lines[1], kTopRow) << Visible(lines[1]);
    EXPECT_EQ(lines[2], kBottomRow) << Visible(lines[2]);
    for (std::size_t i = 0; i < report.size(); ++i) {
      EXPECT_EQ(lines[5 + i], report[i]) << Screen();
      EXPECT_EQ(withAttributes[5 + i], report[i])
          << "the shell's output carries no attributes: " << Visible(withAttributes[5 + i]);
    }
    EXPECT_EQ(Show("#{cursor_flag}"), "1") << "the cursor is shown again";
  }

  std::string tmux_;
  testsupport::TempDir folder_;
  const std::string& dir_ = folder_.path();
  int server_ = 0;
  bool started_ = false;
};

}  // namespace simtest
