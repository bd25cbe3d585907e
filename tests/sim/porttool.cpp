// porttool: a small program that runs port instructions in both encodings, sleeps, faults,
// dies, counts its own writes and shows its signals' state on command, to try the emulator on
// something other than lcdtext. Commands come on standard input, one a line; what it reads it
// reports on standard error.
//
// It runs no port instruction at all unless the emulator library is loaded into it, so that
// running it by hand, as root, on a machine with real ports, can never touch them.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/io.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "capability.h"

namespace {

// The encodings are spelt out, so that the compiler's choice cannot change what is tested.
void OutDx(std::uint16_t port, std::uint8_t value) {
  asm volatile("outb %0, %1" : : "a"(value), "d"(port));  // 0xEE
}
std::uint8_t InDx(std::uint16_t port) {
  std::uint8_t value;
  asm volatile("inb %1, %0" : "=a"(value) : "d"(port));  // 0xEC
  return value;
}
void OutImm8(std::uint8_t value) { asm volatile("outb %0, $0x80" : : "a"(value)); }  // 0xE6 0x80
std::uint8_t InImm8() {
  std::uint8_t value;
  asm volatile("inb $0x80, %0" : "=a"(value));  // 0xE4 0x80
  return value;
}
// A store to address 0, on purpose: the sanitizers of a sanitized build let it fault.
__attribute__((no_sanitize("address", "undefined"))) void StoreToNull() {
  *static_cast<volatile int*>(nullptr) = 1;
}
std::uint32_t InDword(std::uint16_t port) {
  std::uint32_t value;
  asm volatile("inl %1, %0" : "=a"(value) : "d"(port));  // 0xED: not emulated
  return value;
}

// The write(2) calls the process has made so far, as the kernel counts them.
unsigned long long WriteCalls() {
  unsigned long long calls = 0;
  if (FILE* io = std::fopen("/proc/self/io", "r")) {
    char line[64];
    while (std::fgets(line, sizeof line, io) != nullptr)
      if (std::sscanf(line, "syscw: %llu", &calls) == 1) break;
    std::fclose(io);
  }
  return calls;
}

// The signals the process blocks and ignores, as the kernel shows them: "SigBlk:" and
// "SigIgn:", each with its mask in hexadecimal, as in /proc/self/status.
void ReportSignals() {
  if (FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[128];
    while (std::fgets(line, sizeof line, status) != nullptr)
      if (std::strncmp(line, "SigBlk:", 7) == 0 || std::strncmp(line, "SigIgn:", 7) == 0)
        std::fputs(line, stderr);
    std::fclose(status);
  }
}

unsigned long Number(const char* text) { return std::strtoul(text, nullptr, 0); }

void Report(const char* what, std::uint16_t port, unsigned value) {
  std::fprintf(stderr, "%s 0x%03X 0x%02X\n", what, port, value);
}

// A process of its own says `word` on standard error `milliseconds` later, whether porttool
// is still there or not, as a sanitizer's helper may at the exit of a program killed there.
// It keeps nothing else of porttool's open, and ends without porttool's exit handlers.
void SayLater(int milliseconds, const std::string& word) {
  if (fork() != 0) return;
  int none = open("/dev/null", O_RDWR);
  dup2(none, STDIN_FILENO);
  dup2(none, STDOUT_FILENO);
  close_range(3, ~0U, 0);
  poll(nullptr, 0, milliseconds);  // no sleep of the emulator's: this one is real
  std::string line = word + "\n";
  ssize_t written = write(STDERR_FILENO, line.data(), line.size());
  _exit(written < 0 ? 1 : 0);
}

// One command; false ends the program.
bool Run(const std::string& line) {
  char verb[32] = "";
  char a[32] = "0", b[32] = "0";
  if (std::sscanf(line.c_str(), "%31s %31s %31s", verb, a, b) < 1) return true;
  std::string command = verb;
  auto port = static_cast<std::uint16_t>(Number(a));
  if (command == "ioperm" || command == "ioperm-off") {
    if (ioperm(Number(a), Number(b), command == "ioperm") != 0) {
      std::perror("ioperm");
      std::exit(1);
    }
  } else if (command == "out") {
    OutDx(port, static_cast<std::uint8_t>(Number(b)));
  } else if (command == "in") {
    Report("read", port, InDx(port));
  } else if (command == "out80") {
    OutImm8(static_cast<std::uint8_t>(Number(a)));
  } else if (command == "in80") {
    Report("read", 0x80, InImm8());
  } else if (command == "inl") {
    Report("read", port, InDword(port));
  } else if (command == "usleep") {
    usleep(static_cast<useconds_t>(Number(a)));
  } else if (command == "nanosleep") {
    timespec t{0, static_cast<long>(Number(a)) * 1000};
    nanosleep(&t, nullptr);
  } else if (command == "clock_nanosleep") {
    timespec t{static_cast<time_t>(Number(a) / 1000000),
               static_cast<long>(Number(a) % 1000000) * 1000};
    clock_nanosleep(CLOCK_MONOTONIC, 0, &t, nullptr);
  } else if (command == "later") {
    SayLater(static_cast<int>(Number(a)), b);
  } else if (command == "fault") {
    StoreToNull();
  } else if (command == "rawio") {
    auto held = sim::HeldCapability(CAP_SYS_RAWIO).value_or(sim::CapabilitySets{});
    bool capable = held.effective || held.permitted || held.inheritable || held.ambient;
    std::fprintf(stderr, "rawio capability %d bounding %d\n", capable ? 1 : 0,
                 held.bounding ? 1 : 0);
  } else if (command == "kill") {
    kill(getpid(), SIGKILL);  // ends it at once: nothing of the library runs after it
  } else if (command == "signals") {
    ReportSignals();
  } else if (command == "writes") {
    std::fprintf(stderr, "writes %llu\n", WriteCalls());
  } else if (command == "exit") {
    std::exit(static_cast<int>(Number(a)));
  } else {
    std::fprintf(stderr, "porttool: unknown command: %s\n", line.c_str());
    std::exit(2);
  }
  return true;
}

}  // namespace

int main() {
  if (dlsym(RTLD_DEFAULT, "panelemu_attached") == nullptr) {
    std::fprintf(stderr, "porttool: the emulator library is not loaded; no port is touched\n");
    return 2;
  }
  char line[256];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    line[std::strcspn(line, "\n")] = '\0';
    if (!Run(line)) break;
  }
  return 0;
}
