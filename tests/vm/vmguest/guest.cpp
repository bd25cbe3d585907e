#include "guest.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include "deadline.h"
#include "monitor.h"
#include "result_stream.h"

namespace vmguest {
namespace {

constexpr int kTailLines = 25;

// Durations and deadlines use the steady clock, so that setting the host's time during a run does
// not move them.
double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The system clock, because these values are compared with the timestamps in QEMU's log. It can be
// set back or forward, so no duration is taken from it.
std::uint64_t WallMicros() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

// A file that cannot be opened reads as empty, which Failure takes as QEMU having said nothing.
std::string ReadWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

void WriteWhole(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A raw virtio image a.img with snapshot set becomes
// "file=a.img,format=raw,if=virtio,snapshot=on".
std::string DriveArgument(const Drive& drive) {
  std::string text = "file=" + drive.file + ",format=" + drive.format + ",if=" + drive.interface;
  if (drive.readOnly) text += ",readonly=on";
  if (drive.snapshot) text += ",snapshot=on";
  return text;
}

// The host's ends of the guest's sockets, the result port read as it comes.
struct Channels {
  // The index is the ttyS number, in this vector and in `text` alike, so a closed port keeps its
  // place.
  std::vector<int> serial;  // -1 once the guest's side has closed
  int monitor = -1;
  std::vector<std::string> text;  // what each serial port carried
  // Keeps the "ended" reply to one, since Pump finds the stream ended again on each later read.
  bool endAnswered = false;
};

// A guest's run as the host follows it: what came on its channels, its deadline, and the
// outcome as it is filled in.
struct Run {
  Run(const Guest& g, Clock::time_point s, Channels c)
      : guest(g), start(s), channels(std::move(c)), monitor(channels.monitor), deadline(g, s) {}

  const Guest& guest;
  Clock::time_point start;  // QEMU's start
  Channels channels;
  ResultStream results;
  Monitor monitor;
  Deadline deadline;
  Outcome outcome;
  bool endSeen = false;
};

// Runs in the forked child and never returns. It leaves by _exit, so that the exit handlers and
// buffered output inherited from the parent do not run a second time. Status 126 means that its
// files could not be opened, 127 that QEMU could not be started; both reach the failure text
// through DescribeExit.
[[noreturn]] void ExecQemu(const std::vector<std::string>& args, const std::vector<int>& keep,
                           const std::string& qemuLog) {
  int in = open("/dev/null", O_RDONLY);
  // The copies that dup2 makes do not inherit close-on-exec, so QEMU keeps the log only as its
  // standard output and error.
  int out = open(qemuLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (in < 0 || out < 0) _exit(126);
  dup2(in, STDIN_FILENO);
  dup2(out, STDOUT_FILENO);
  dup2(out, STDERR_FILENO);
  // Only the guest's ends lose close-on-exec. The host's ends keep it, so QEMU holds just its own
  // side of each pair.
  for (int fd : keep)
    fcntl(fd, F_SETFD, 0);  // the guest's ends stay open across exec
  std::vector<char*> argv;
  for (const auto& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // An ignored signal stays ignored across exec, so a caller that ignores SIGPIPE would pass that
  // on to QEMU.
  signal(SIGPIPE, SIG_DFL);
  execvp(argv[0], argv.data());
  // Standard error is the QEMU log by now, and it is unbuffered, so the text is out before _exit.
  std::fprintf(stderr, "%s: %s\n", argv[0], std::strerror(errno));
  _exit(127);
}

// A monitor command outside the allow-list never reaches QEMU: the guest is told, and the
// request is kept in the outcome, which fails on it.
std::string Answer(const Guest& guest, Monitor& monitor, Outcome& outcome,
                   const std::string& request) {
  // The trailing space belongs to the prefix: "monitor set_link n0 off" passes on "set_link n0
  // off".
  constexpr std::string_view kMonitor = "monitor ";
  if (request.rfind(kMonitor, 0) == 0) {
    std::string command = request.substr(kMonitor.size());
    if (AllowedMonitorCommand(command)) return monitor.Command(command);
    outcome.refusedRequests.push_back(request);
    return "refused: not a monitor command a guest may ask for";
  }
  // Rounded up, so that the guest never waits by a smaller pace than the host: 1.254 is sent as
  // 126.
  if (request == "pace") return std::to_string(static_cast<int>(std::ceil(outcome.pace * 100)));
  if (guest.onRequest) return guest.onRequest(request);
  return "unknown request";
}

// Loops because a stream socket may accept only part of the line. Any error but an interruption
// drops the rest of the reply; Pump notices a closed port by its own read.
void Reply(int fd, const std::string& answer) {
  std::string line = "VMGUEST-REPLY " + answer + "\n";
  for (std::size_t sent = 0; sent < line.size();) {
    // A guest that is gone must not take the test with it: no SIGPIPE.
    ssize_t n = send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

// What the markers tell as soon as they come: the boot measured at the begin marker sets the
// pace and the test's deadline; the end marker leaves the grace for powering off.
void NoteMarkers(Run& run) {
  auto now = Clock::now();
  Outcome& outcome = run.outcome;
  if (run.results.begun() && outcome.pace == 0) {
    outcome.bootSeconds = std::chrono::duration<double>(now - run.start).count();
    outcome.beginWallMicros = WallMicros();
    outcome.pace = PaceOf(run.guest, outcome.bootSeconds);
    run.deadline.Begin(now, outcome.pace);
  }
  if (run.results.ended() && !run.endSeen) {
    run.endSeen = true;
    outcome.endWallMicros = WallMicros();
    run.deadline.End(now, outcome.pace);
  }
}

// Reads what is ready on every open channel; hands the result port to the run's results, and
// notes the markers after each of its reads, before the requests it completed are answered
// (a request may come in the same read as the begin marker, and its answer depend on it).
void Pump(Run& run, int waitMilliseconds) {
  const Guest& guest = run.guest;
  Channels& channels = run.channels;
  std::vector<pollfd> ready;
  for (int fd : channels.serial)
    ready.push_back({fd, POLLIN, 0});
  ready.push_back({channels.monitor, POLLIN, 0});
  if (poll(ready.data(), ready.size(), waitMilliseconds) <= 0) return;
  if (ready.back().revents != 0) run.monitor.Drain();
  for (std::size_t port = 0; port < channels.serial.size(); ++port) {
    if (ready[port].revents == 0) continue;
    char buffer[65536];
    ssize_t n = read(channels.serial[port], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(channels.serial[port]);
      channels.serial[port] = -1;
      continue;
    }
    std::string_view bytes(buffer, static_cast<std::size_t>(n));
    channels.text[port] += bytes;
    if (static_cast<int>(port) != guest.resultPort) continue;
    auto requests = run.results.Take(bytes);
    NoteMarkers(run);
    for (const auto& request : requests)
      Reply(channels.serial[port], Answer(guest, run.monitor, run.outcome, request));
    if (run.results.ended() && !channels.endAnswered) {
      channels.endAnswered = true;
      Reply(channels.serial[port], "ended");  // all came: the guest may power off
    }
  }
}

// The monitor is not counted, since Pump never closes it; Boot does that itself.
bool AllClosed(const Channels& channels) {
  for (int fd : channels.serial)
    if (fd >= 0) return false;
  return true;
}

// Indexes the port texts directly, relying on Boot's check that resultPort is one of the serial
// ports. The result port is quoted separately only when it is not the console.
std::string Failure(const Guest& guest, const ResultStream& results, const Channels& channels,
                    const std::string& why) {
  std::string text =
      (results.begun() ? "the guest's test did not finish: " : "the guest did not come up: ") + why;
  std::string qemu = ReadWhole(guest.QemuLog());
  if (!qemu.empty()) text += "\nQEMU said:\n" + LastLines(qemu, 10);
  text += "\nthe console's last lines:\n" + LastLines(channels.text[0], kTailLines);
  if (guest.resultPort != 0) {
    text += "\nttyS" + std::to_string(guest.resultPort) + "'s last lines:\n" +
            LastLines(channels.text[static_cast<std::size_t>(guest.resultPort)], kTailLines);
  }
  return text;
}

std::string Refusals(const std::vector<std::string>& refused) {
  std::string text = "the guest asked for monitor commands that are not allowed (refused):";
  for (const auto& request : refused)
    text += "\n  " + request;
  return text;
}

// A guest may use no more processors than its test reserved, so that ctest never runs more
// virtual CPUs than the machine has cores. Empty when it keeps to them.
std::string ReservationFault(const Guest& guest) {
  // Without the variable there is no limit. With VMGUEST_CPUS=2, a guest of 4 is refused and one
  // of 2 passes.
  const char* reserved = std::getenv("VMGUEST_CPUS");
  if (reserved == nullptr || guest.cpus <= std::atoi(reserved)) return "";
  return "the guest has " + std::to_string(guest.cpus) + " virtual CPUs, but its test reserved " +
         reserved + ": give its test program CPUS " + std::to_string(guest.cpus) +
         " in vmguest_add_test";
}

// Expects the status of a child that waitpid has reaped: if no signal ended it, it exited, and the
// exit status is valid.
std::string DescribeExit(int waitStatus) {
  if (WIFSIGNALED(waitStatus))
    return "QEMU ended by signal " + std::to_string(WTERMSIG(waitStatus));
  return "QEMU ended with status " + std::to_string(WEXITSTATUS(waitStatus));
}

// Why the guest cannot be booted as it is described, or "".
std::string DescriptionFault(const Guest& guest) {
  if (guest.workDir.empty() || guest.resultPort < 0 || guest.serialPorts <= guest.resultPort)
    return "the guest needs a workDir and a serial port for its results";
  return ReservationFault(guest);
}

// The guest's log folder, without the port log of a guest booted there before.
void PrepareWorkDir(const Guest& guest) {
  std::error_code error;
  std::filesystem::create_directories(guest.workDir, error);
  std::filesystem::remove(guest.PortLog(), error);
}

// A socket pair for each serial port and one for the monitor: the host's ends go into
// `channels`, the guest's into `guestEnds`, the serial ports' first and the monitor's last.
// Returns why one could not be made, or "".
std::string OpenChannels(const Guest& guest, Channels& channels, std::vector<int>& guestEnds) {
  for (int i = 0; i <= guest.serialPorts; ++i) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
      return std::string("socketpair: ") + std::strerror(errno);
    (i < guest.serialPorts ? channels.serial.emplace_back() : channels.monitor) = pair[0];
    guestEnds.push_back(pair[1]);
  }
  channels.text.resize(channels.serial.size());
  return "";
}

// Starts QEMU on the guest's ends of the sockets, which this process closes then. Returns
// QEMU's process id, or -1 with `why` saying why it could not start.
pid_t StartQemu(const Guest& guest, const std::vector<int>& guestEnds, std::string& why) {
  std::vector<int> serialEnds(guestEnds.begin(), guestEnds.end() - 1);
  auto args = QemuArguments(guest, serialEnds, guestEnds.back());
  pid_t pid = fork();
  if (pid == 0) ExecQemu(args, guestEnds, guest.QemuLog());
  if (pid < 0) why = std::string("fork: ") + std::strerror(errno);
  for (int fd : guestEnds)
    close(fd);
  return pid;
}

// Follows the guest until QEMU ends, and kills QEMU when the deadline passes. Returns why the
// guest did not finish, or "" when its end marker came.
std::string FollowUntilQemuEnds(Run& run, pid_t pid) {
  int waitStatus = 0;
  for (;;) {
    Pump(run, 100);
    if (waitpid(pid, &waitStatus, WNOHANG) == pid) {
      if (run.endSeen) return "";
      return DescribeExit(waitStatus) + " after " + std::to_string(SecondsSince(run.start)) + " s";
    }
    if (run.deadline.PassedAt(Clock::now())) {
      kill(pid, SIGKILL);
      waitpid(pid, &waitStatus, 0);
      return run.endSeen ? "" : run.deadline.limit();
    }
  }
}

// What QEMU wrote before it ended; its ends of the sockets are closed, so this is short.
void ReadWhatIsLeft(Run& run) {
  for (int round = 0; round < 50 && !AllClosed(run.channels); ++round)
    Pump(run, 100);
  close(run.channels.monitor);
}

// The serial ports' logs, and the outcome: the result the guest gave, or why it gave none,
// and the monitor commands it was refused.
void Conclude(Run& run, const std::string& why) {
  Outcome& outcome = run.outcome;
  outcome.seconds = SecondsSince(run.start);
  const Channels& channels = run.channels;
  for (std::size_t port = 0; port < channels.text.size(); ++port)
    WriteWhole(run.guest.SerialLog(static_cast<int>(port)), channels.text[port]);
  outcome.console = channels.text[0];
  if (run.results.ended()) {
    outcome.status = run.results.status();
    outcome.output = run.results.output();
    outcome.parts = run.results.parts();
  } else {
    outcome.failure = Failure(run.guest, run.results, channels, why);
  }
  if (!outcome.refusedRequests.empty()) {
    if (!outcome.failure.empty()) outcome.failure += "\n";
    outcome.failure += Refusals(outcome.refusedRequests);
  }
}

}  // namespace

std::string Guest::SerialLog(int port) const {
  return workDir + "/ttyS" + std::to_string(port) + ".log";
}
std::string Guest::QemuLog() const { return workDir + "/qemu.log"; }
std::string Guest::PortLog() const { return workDir + "/port.log"; }

// The descriptor numbers hold in the child because fork keeps them. With -no-reboot a guest that
// resets ends QEMU, so Boot sees an exit instead of a second boot; with -nodefaults the only
// serial ports are those added below.
std::vector<std::string> QemuArguments(const Guest& guest, const std::vector<int>& serialFds,
                                       int monitorFd) {
  std::vector<std::string> args = {guest.qemu,
                                   "-accel",
                                   "tcg",
                                   "-m",
                                   std::to_string(guest.memoryMiB),
                                   "-smp",
                                   std::to_string(guest.cpus),
                                   "-nodefaults",
                                   "-no-reboot",
                                   "-display",
                                   "none",
                                   "-kernel",
                                   guest.kernel,
                                   "-append",
                                   guest.append};
  if (!guest.initrd.empty()) args.insert(args.end(), {"-initrd", guest.initrd});
  for (std::size_t i = 0; i < serialFds.size(); ++i) {
    std::string id = "ttyS" + std::to_string(i);
    // The order of the -serial options decides which ttyS each one becomes, so they must follow
    // serialFds.
    args.insert(args.end(), {"-chardev", "socket,id=" + id + ",fd=" + std::to_string(serialFds[i]),
                             "-serial", "chardev:" + id});
  }
  args.insert(args.end(), {"-chardev", "socket,id=monitor,fd=" + std::to_string(monitorFd), "-mon",
                           "chardev=monitor,mode=readline"});
  for (const auto& drive : guest.drives)
    args.insert(args.end(), {"-drive", DriveArgument(drive)});
  for (const auto& nic : guest.nics) {
    std::string device = nic.model + ",netdev=" + nic.id;
    if (!nic.mac.empty()) device += ",mac=" + nic.mac;
    args.insert(args.end(), {"-netdev", "hubport,id=" + nic.id + ",hubid=0", "-device", device});
  }
  if (guest.parallelPort) {
    // The null backend discards what the guest prints; the accesses are seen through the trace
    // events alone.
    args.insert(args.end(),
                {"-chardev", "null,id=parallel", "-device", "isa-parallel,chardev=parallel", "-msg",
                 "timestamp=on", "-D", guest.PortLog(), "-trace", "parallel_ioport_read", "-trace",
                 "parallel_ioport_write"});
  }
  args.insert(args.end(), guest.extraArguments.begin(), guest.extraArguments.end());
  return args;
}

// Walks back from the end to the newline before the wanted lines. A final newline is stepped over
// first, so it does not count as a line: for "a\nb\nc\n" and a count of 2 the result is "b\nc\n".
// A text with fewer lines comes back whole.
std::string LastLines(std::string_view text, int count) {
  std::size_t start = text.size();
  if (start > 0 && text[start - 1] == '\n') --start;
  for (int lines = 0; start > 0; --start) {
    if (text[start - 1] == '\n' && ++lines == count) break;
  }
  std::string tail(text.substr(start));
  if (tail.empty()) return "(nothing)";
  return tail;
}

// With 5 s expected, a boot of 3 s gives 1, one of 12.5 s gives 2.5 and one of 60 s gives 8. An
// expectation of zero or less cannot be divided by and gets the slowest pace.
double PaceOf(const Guest& guest, double bootSeconds) {
  if (guest.expectedBootSeconds <= 0) return kSlowestPace;
  return std::clamp(bootSeconds / guest.expectedBootSeconds, 1.0, kSlowestPace);
}

Outcome Boot(const Guest& guest) {
  auto start = Clock::now();
  Outcome refused;
  refused.failure = DescriptionFault(guest);
  if (!refused.ok()) return refused;
  PrepareWorkDir(guest);
  Channels channels;
  std::vector<int> guestEnds;
  refused.failure = OpenChannels(guest, channels, guestEnds);
  if (!refused.ok()) return refused;

  std::string why;
  pid_t pid = StartQemu(guest, guestEnds, why);
  Run run(guest, start, std::move(channels));
  if (pid > 0) why = FollowUntilQemuEnds(run, pid);
  ReadWhatIsLeft(run);
  Conclude(run, why);
  return run.outcome;
}

}  // namespace vmguest
