// The one way the suites boot a virtual machine: a guest described as data, booted headless
// under QEMU (TCG) with a watchdog, and its result read back from a serial port between clear
// markers. Every guest gets its own sockets (socket pairs handed to QEMU, no names) and its own
// log folder, so any number of guests run side by side.
//
// The guest's side of the protocol, one line each on the result port (guest/vmguest.sh
// writes them):
//   VMGUEST-BEGIN               the guest is up and its test starts
//   VMGUEST-PART <name>         the lines after it, up to the next marker, are base64 of a part
//   VMGUEST-PART-END            ends a part, so that plain output may follow it
//   VMGUEST-REQUEST <text>      asks the host; the host answers "VMGUEST-REPLY <answer>"
//   VMGUEST-END <status>        the test is over with this status; the host answers
//                               "VMGUEST-REPLY ended", and then the guest powers off (what
//                               the port had still to send would be lost)
// Lines outside a part between BEGIN and END are the plain output. "VMGUEST-REQUEST monitor
// <command>" runs a QEMU monitor (HMP) command, e.g. "set_link n0 off", and answers with the
// monitor's reply (empty when the command said nothing). Only the commands of an allow-list
// run (AllowedMonitorCommand in monitor.h: set_link); any other is answered "refused: ...",
// never reaches QEMU, and fails the outcome. "VMGUEST-REQUEST pace" answers with the guest's
// pace in hundredths (vmguest.sh asks at the begin marker).
//
// Deadlines follow the machine. A guest's pace is how much longer its boot (QEMU's start to
// the begin marker) took than expectedBootSeconds, at least 1 and at most kSlowestPace: a
// busy or small machine boots slowly and runs the test slowly too. The test's deadlines are
// stretched by it: the watchdog's testSeconds, the guest's own waits (vmguest_seconds and
// vmguest_wait in vmguest.sh) and the grace for powering off. The boot itself may take
// kSlowestPace times expectedBootSeconds.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vmguest {

struct Drive {
  std::string file;
  std::string format = "raw";
  std::string interface = "virtio";  // as -drive if=
  bool readOnly = false;
  bool snapshot = false;  // writes go to a throw-away overlay: the image stays as it was
};

struct Nic {
  std::string model;  // a -device name: e1000, rtl8139, virtio-net-pci, ...
  std::string id;     // the netdev's id, which the monitor's set_link names
  std::string mac;    // empty: QEMU's default
};

struct Guest {
  std::string qemu = "qemu-system-x86_64";  // or qemu-system-i386
  std::string kernel;                       // a bzImage, or an ELF vmlinux with a PVH note
  std::string initrd;                       // empty: none (a guest that boots from a disk)
  std::string append;                       // the kernel's command line
  int memoryMiB = 256;
  int cpus = 1;
  std::vector<Drive> drives;
  std::vector<Nic> nics;      // each on a port of one hub of their own: no host network
  int serialPorts = 2;        // ttyS0 (the console), ttyS1, ...: at least resultPort + 1
  int resultPort = 1;         // the ttyS that carries the markers; 0 is the console
  bool parallelPort = false;  // an isa-parallel at 0x378 whose every access goes to PortLog()
  std::vector<std::string> extraArguments;  // appended to QEMU's command line as they are
  double expectedBootSeconds = 5;  // QEMU's start to the begin marker, where cases run as usual
  int testSeconds = 60;            // the watchdog after the begin marker, at pace 1
  std::string workDir;             // the guest's logs (made if missing); one folder per guest
  // Answers the guest's requests other than "monitor ..." and "pace"; without it they get
  // "unknown request".
  std::function<std::string(std::string_view request)> onRequest;

  // The files Boot writes in workDir: every serial port's bytes, QEMU's own messages, and
  // the parallel port's trace (QEMU's log of parallel_ioport_read/write, with timestamps).
  std::string SerialLog(int port) const;
  std::string QemuLog() const;
  std::string PortLog() const;
};

struct Outcome {
  bool ok() const { return failure.empty(); }

  // Empty when the end marker came and every request was allowed; else why, with the
  // console's tail when the guest did not finish, and the monitor commands refused.
  std::string failure;
  int status = -1;                           // the status in the end marker
  std::string output;                        // the plain output lines between the markers
  std::map<std::string, std::string> parts;  // the parts, decoded
  std::string console;                       // everything ttyS0 carried
  std::vector<std::string> refusedRequests;  // "monitor ..." requests outside the allow-list
  double bootSeconds = 0;                    // from QEMU's start to the begin marker
  double pace = 0;                           // from bootSeconds; 0 when the guest never began
  double seconds = 0;                        // the whole run, to QEMU's end
  // The host's wall clock when the markers came, in microseconds since the epoch: the clock
  // of the timestamps in QEMU's log, so they place the test within the port log.
  std::uint64_t beginWallMicros = 0;
  std::uint64_t endWallMicros = 0;
};

inline constexpr double kSlowestPace = 8;

// The pace of a guest that booted in `bootSeconds`.
double PaceOf(const Guest& guest, double bootSeconds);

// Boots the guest and waits for its result; QEMU is killed when the guest has not begun
// within kSlowestPace times its expected boot, or not ended within testSeconds at its pace
// after that, and also when it is still running 20 s (at its pace) after the end marker.
// In a test started by ctest, a guest may have no more virtual CPUs than the test reserved
// (VMGUEST_CPUS, set by vmguest_add_test in CMake): else it fails at once, saying so.
Outcome Boot(const Guest& guest);

// QEMU's arguments for the guest, argv[0] included; serial port i is the socket chardev on
// descriptor serialFds[i], the monitor the one on monitorFd.
std::vector<std::string> QemuArguments(const Guest& guest, const std::vector<int>& serialFds,
                                       int monitorFd);

// The last `count` lines of a text, for failure messages.
std::string LastLines(std::string_view text, int count);

}  // namespace vmguest
