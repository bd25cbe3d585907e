// Attaching to the process: reads the launcher's settings, gives up any port rights the
// process inherited, and starts the clock and the port registers.
#include "attachment.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "environment.h"
#include "number.h"
#include "write_all.h"

namespace panelemu {

using protocol::ParseUnsigned;
using protocol::Record;
using protocol::RecordKind;
using protocol::WriteAll;

Attachment G_attachment;

namespace {

constexpr std::uint8_t kDefaultControl = 0xC0;  // E low at power-on
constexpr unsigned long kPortCount = 0x10000;

std::optional<panel::VirtualClock> G_virtualClock;
std::optional<panel::RealClock> G_realClock;
std::optional<panel::ScaledClock> G_scaledClock;
std::optional<panel::PortSpace> G_ports;

[[noreturn]] void Fail(const char* text) {
  Complain(text);
  _exit(127);
}

panel::Clock* ChooseClock(std::string_view kind) {
  if (kind == "virtual") return &G_virtualClock.emplace();
  if (kind.empty() || kind == "real") return &G_realClock.emplace();
  auto speed = ParseUnsigned(kind, 10);
  if (!speed || *speed == 0) Fail("LCDTEXT_SIM_CLOCK must be real, virtual or a speed");
  return &G_scaledClock.emplace(static_cast<unsigned>(*speed));
}

// A descriptor number that the launcher passed down; -1, which every call refuses, for
// anything else.
int Descriptor(const char* text) {
  auto number = ParseUnsigned(text, 10);
  return number && *number <= 0x7FFFFFFF ? static_cast<int>(*number) : -1;
}

// Port rights are inherited across fork and exec. Giving them up (which needs no privilege)
// makes every port instruction trap here, whatever the process was started from.
void DropInheritedPortRights() {
  syscall(SYS_iopl, 0);
  syscall(SYS_ioperm, 0UL, kPortCount, 0);
}

// The ring lcdtext-sim made. A program started from this one finds none to attach: only the
// process lcdtext-sim started adds records to it.
ring::Ring& LaunchersRing(const char* id) {
  if (id == nullptr) Fail("not started by lcdtext-sim (LCDTEXT_SIM_RING is not set)");
  int segment = Descriptor(id);
  unsetenv(protocol::kEnvRing);
  ring::Ring* ring = ring::AttachRing(segment);
  if (ring == nullptr) Fail("cannot attach the record ring that lcdtext-sim shares");
  return *ring;
}

const char* Setting(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? "" : value;
}

__attribute__((constructor)) void Attach() {
  const char* fd = std::getenv(protocol::kEnvFd);
  if (fd == nullptr) Fail("not started by lcdtext-sim (LCDTEXT_SIM_FD is not set)");
  int wakeups = Descriptor(fd);
  G_attachment.records = ring::RingWriter(LaunchersRing(std::getenv(protocol::kEnvRing)), wakeups);
  DropInheritedPortRights();
  G_attachment.clock = ChooseClock(Setting(protocol::kEnvClock));
  const char* control = Setting(protocol::kEnvControl);
  G_attachment.ports = &G_ports.emplace(
      static_cast<std::uint8_t>(ParseUnsigned(control, 0).value_or(kDefaultControl)));
  G_attachment.denyIoperm = std::strcmp(Setting(protocol::kEnvDenyIoperm), "1") == 0;
  InstallPortTrap();
  Send(RecordKind::kHello, 0, sizeof(Record));  // the launcher learns at once that it is there
}

__attribute__((destructor)) void Detach() { Send(RecordKind::kExit, 0, 0); }

}  // namespace

void Send(RecordKind kind, std::uint32_t port, std::uint32_t value, std::uint32_t flags) {
  // A wake-up that cannot be written means that the launcher is gone, and it alone decides
  // what happens then: the program goes on.
  G_attachment.records.Add([&] {
    return Record{G_attachment.clock->Now(), kind, port, value, flags};
  });
}

void Complain(const char* text) {
  constexpr char kPrefix[] = "libpanelemu: ";
  WriteAll(STDERR_FILENO, kPrefix, sizeof kPrefix - 1);
  WriteAll(STDERR_FILENO, text, std::strlen(text));
  WriteAll(STDERR_FILENO, "\n", 1);
}

}  // namespace panelemu

// Looked up by programs that must never run a port instruction unless it lands here.
extern "C" {
__attribute__((visibility("default"))) int panelemu_attached = 1;
}
