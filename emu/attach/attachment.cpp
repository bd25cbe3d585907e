// Attaching to the process: reads the launcher's settings, gives up any port rights the
// process inherited, and starts the clock and the port registers.
#include "attachment.h"

#include <limits.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace panelemu {

Attachment G_attachment;

namespace {

constexpr std::uint8_t kDefaultControl = 0xC0;  // E low at power-on
constexpr unsigned long kPortCount = 0x10000;

std::optional<panel::VirtualClock> G_virtualClock;
std::optional<panel::RealClock> G_realClock;
std::optional<panel::ScaledClock> G_scaledClock;
std::optional<panel::PortSpace> G_ports;

// Records wait here until a sleep, the program's end or a full batch sends them on: one
// write(2) for many port instructions instead of one each, which is what the trap costs
// besides the fault itself. A batch fits in PIPE_BUF, so it always reaches the pipe whole.
// The port trap adds to it from its signal handler; that handler runs only at the program's
// own port instructions, never inside the library's code, so the batch is never changed by
// two at once.
constexpr std::size_t kBatchRecords = PIPE_BUF / sizeof(Record);
Record G_batch[kBatchRecords];
std::size_t G_batched = 0;

[[noreturn]] void Fail(const char* text) {
  Complain(text);
  _exit(127);
}

void WriteAll(int fd, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the launcher is gone; it alone decides what happens then
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

panel::Clock* ChooseClock(std::string_view kind) {
  if (kind == "virtual") return &G_virtualClock.emplace();
  if (kind.empty() || kind == "real") return &G_realClock.emplace();
  char* end = nullptr;
  unsigned long speed = std::strtoul(kind.data(), &end, 10);
  if (*end != '\0' || speed == 0) Fail("LCDTEXT_SIM_CLOCK must be real, virtual or a speed");
  return &G_scaledClock.emplace(static_cast<unsigned>(speed));
}

// Port rights are inherited across fork and exec. Giving them up (which needs no privilege)
// makes every port instruction trap here, whatever the process was started from.
void DropInheritedPortRights() {
  syscall(SYS_iopl, 0);
  syscall(SYS_ioperm, 0UL, kPortCount, 0);
}

const char* Setting(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? "" : value;
}

__attribute__((constructor)) void Attach() {
  const char* fd = std::getenv(kEnvFd);
  if (fd == nullptr) Fail("not started by lcdtext-sim (LCDTEXT_SIM_FD is not set)");
  G_attachment.fd = std::atoi(fd);
  DropInheritedPortRights();
  G_attachment.clock = ChooseClock(Setting(kEnvClock));
  const char* control = Setting(kEnvControl);
  G_attachment.ports = &G_ports.emplace(
      *control ? static_cast<std::uint8_t>(std::strtoul(control, nullptr, 0)) : kDefaultControl);
  G_attachment.denyIoperm = std::strcmp(Setting(kEnvDenyIoperm), "1") == 0;
  InstallPortTrap();
  Send(RecordKind::kHello, 0, sizeof(Record));
  SendBatch();  // the launcher learns at once that the library is there
}

__attribute__((destructor)) void Detach() {
  Send(RecordKind::kExit, 0, 0);
  SendBatch();
}

}  // namespace

void Send(RecordKind kind, std::uint32_t port, std::uint32_t value, std::uint32_t flags) {
  G_batch[G_batched++] = Record{G_attachment.clock->Now(), kind, port, value, flags};
  if (G_batched == kBatchRecords) SendBatch();
}

void SendBatch() {
  if (G_batched == 0) return;
  WriteAll(G_attachment.fd, G_batch, G_batched * sizeof(Record));
  G_batched = 0;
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
