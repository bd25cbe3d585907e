// Attaching to the process: reads the launcher's settings, gives up any port rights the
// process inherited, and starts the clock and the port registers.
#include "attachment.h"

#include <linux/futex.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "number.h"
#include "write_all.h"

namespace panelemu {

Attachment G_attachment;

namespace {

constexpr std::uint8_t kDefaultControl = 0xC0;  // E low at power-on
constexpr unsigned long kPortCount = 0x10000;

std::optional<panel::VirtualClock> G_virtualClock;
std::optional<panel::RealClock> G_realClock;
std::optional<panel::ScaledClock> G_scaledClock;
std::optional<panel::PortSpace> G_ports;

// The records the library has added, ever; the ring's `added` shows the same to the launcher.
// Records are added from the port trap's signal handler too; that handler runs only at the
// program's own port instructions, never inside the library's code, so two additions never
// overlap.
std::uint32_t G_added = 0;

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

// The segment lcdtext-sim made for the ring. A program started from this one finds no ring to
// attach: only the process lcdtext-sim started adds records to it.
Ring* AttachRing(const char* id) {
  if (id == nullptr) Fail("not started by lcdtext-sim (LCDTEXT_SIM_RING is not set)");
  int segment = Descriptor(id);
  unsetenv(kEnvRing);
  shmid_ds shown{};
  void* ring = reinterpret_cast<void*>(-1);
  if (shmctl(segment, IPC_STAT, &shown) == 0 && shown.shm_segsz == sizeof(Ring))
    ring = shmat(segment, nullptr, 0);
  if (ring == reinterpret_cast<void*>(-1))
    Fail("cannot attach the record ring that lcdtext-sim shares");
  return static_cast<Ring*>(ring);
}

// A futex on one of the ring's words, shared between the two processes.
long Futex(RingWord& word, int operation, std::uint32_t value, const timespec* timeout) {
  return syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word.value), operation, value,
                 timeout, nullptr, 0);
}

// The launcher takes records far faster than a program adds them, except while it draws or
// writes a slow view: then the program waits, as it waited on a full pipe before.
void WaitForRoom(Ring& ring) {
  constexpr timespec kAtMost{0, 100'000'000};  // looks again even if a wake-up was missed
  for (;;) {
    std::uint32_t taken = ring.taken.value.load();
    if (G_added - taken < kRingRecords) break;
    ring.libraryWaits.value.store(1);
    if (G_added - ring.taken.value.load() < kRingRecords) break;
    Futex(ring.taken, FUTEX_WAIT, taken, &kAtMost);
  }
  ring.libraryWaits.value.store(0);
}

// Wakes the launcher if it sleeps until the next record: one byte on the pipe, once.
void WakeLauncher(Ring& ring) {
  if (ring.launcherAsleep.value.load() == 0 || ring.launcherAsleep.value.exchange(0) == 0) return;
  constexpr char kWake = 'w';
  WriteAll(G_attachment.fd, &kWake, 1);  // when it fails, the launcher is gone: it decides
}

const char* Setting(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? "" : value;
}

__attribute__((constructor)) void Attach() {
  const char* fd = std::getenv(kEnvFd);
  if (fd == nullptr) Fail("not started by lcdtext-sim (LCDTEXT_SIM_FD is not set)");
  G_attachment.fd = Descriptor(fd);
  G_attachment.ring = AttachRing(std::getenv(kEnvRing));
  DropInheritedPortRights();
  G_attachment.clock = ChooseClock(Setting(kEnvClock));
  const char* control = Setting(kEnvControl);
  G_attachment.ports = &G_ports.emplace(
      static_cast<std::uint8_t>(ParseUnsigned(control, 0).value_or(kDefaultControl)));
  G_attachment.denyIoperm = std::strcmp(Setting(kEnvDenyIoperm), "1") == 0;
  InstallPortTrap();
  Send(RecordKind::kHello, 0, sizeof(Record));  // the launcher learns at once that it is there
}

__attribute__((destructor)) void Detach() { Send(RecordKind::kExit, 0, 0); }

}  // namespace

void Send(RecordKind kind, std::uint32_t port, std::uint32_t value, std::uint32_t flags) {
  Ring& ring = *G_attachment.ring;
  if (G_added - ring.taken.value.load(std::memory_order_acquire) >= kRingRecords) {
    WaitForRoom(ring);
  }
  ring.records[G_added % kRingRecords] =
      Record{G_attachment.clock->Now(), kind, port, value, flags};
  // Sequentially consistent, as the launcher's own store to launcherAsleep and its look at
  // `added` after it: either it sees this record, or this sees that it sleeps and wakes it.
  ring.added.value.store(++G_added);
  WakeLauncher(ring);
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
