// QEMU's human monitor (HMP) on a socket: one command at a time, answered up to the next
// "(qemu) " prompt.
#pragma once

#include <string>
#include <string_view>

namespace vmguest {

// Whether a guest may have the monitor run `command`. A guest's root is not the host's: the
// monitor can run programs on the host (migrate "exec:..."), so only the commands the suites
// use pass, in the shape they use them: "set_link <netdev id> on|off".
bool AllowedMonitorCommand(std::string_view command);

class Monitor {
 public:
  explicit Monitor(int fd) : fd_(fd) {}

  // What QEMU wrote on its own (the banner, the first prompt): read and dropped.
  void Drain();
  // Runs one command and returns its reply, without the echo and the prompt; a reply that
  // does not come within 10 s is "monitor: no reply".
  std::string Command(std::string_view command);

 private:
  int fd_;
};

}  // namespace vmguest
