// lcdtext-sim held on its return from a call by the preloaded hold_call library
// (hold_call.cpp), and sent a signal while it is held there: a moment of its run that a test
// reaches every time, with no wait on the clock.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace simtest {

class HeldCall {
 public:
  // Both FIFOs are made in `folder` and held open at both ends here, so that neither side's
  // open waits for the other, and a byte written before the other side reads is kept.
  HeldCall(const std::string& folder, const std::string& call) : folder_(folder), call_(call) {
    for (const char* name : {"held", "release"})
      mkfifo((folder + "/" + name).c_str(), 0600);
    held_ = open((folder + "/held").c_str(), O_RDWR | O_CLOEXEC);
    release_ = open((folder + "/release").c_str(), O_RDWR | O_CLOEXEC);
  }
  HeldCall(const HeldCall&) = delete;
  HeldCall& operator=(const HeldCall&) = delete;
  ~HeldCall() {
    if (sender_.joinable()) Finish();
    close(held_);
    close(release_);
  }

  // What lcdtext-sim is run with to be held: the library preloaded, the call and the folder.
  std::vector<std::pair<std::string, std::string>> Env() const {
    return {{"LD_PRELOAD", HOLD_CALL_LIBRARY}, {"HOLD_CALL", call_}, {"HOLD_FOLDER", folder_}};
  }

  // Once lcdtext-sim is held, calls `act` with its pid (to send it a signal), then releases it.
  void WhenHeld(std::function<void(pid_t)> act) {
    sender_ = std::thread([this, act = std::move(act)] {
      pid_t held = ReadPid();
      if (held > 0) {
        heldPid_ = held;
        act(held);
      }
      ssize_t ignored = write(release_, "x", 1);
      (void)ignored;
    });
  }

  // After the run: whether lcdtext-sim was held and acted on. A run that never came to the
  // call ends the wait here.
  bool Finish() {
    ssize_t ignored = write(held_, "0\n", 2);
    (void)ignored;
    sender_.join();
    return heldPid_ > 0;
  }

 private:
  pid_t ReadPid() {
    std::string line;
    char c = 0;
    while (read(held_, &c, 1) == 1 && c != '\n')
      line += c;
    return static_cast<pid_t>(std::atoi(line.c_str()));
  }

  std::string folder_;
  std::string call_;
  int held_ = -1;
  int release_ = -1;
  std::thread sender_;
  pid_t heldPid_ = 0;
};

}  // namespace simtest
