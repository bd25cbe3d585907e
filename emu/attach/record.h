// What the preloaded library tells lcdtext-sim: one fixed-size record per event, in the order
// the events happened. The two are always built together, so the layout needs no versioning
// beyond a check of the record size.
//
// The records go through a ring in memory that both share (a System V shared memory segment
// that the launcher makes and the library attaches, sim/record_ring.h): the library adds a
// record with a few stores and no system call, so a
// run on the virtual clock costs little beyond its trapped port instructions, and a record
// added is the launcher's even if the program is killed the next moment. Beside it, a pipe
// from the program to the launcher carries a byte when the launcher sleeps and has asked to be
// woken for the next record, and its end of file tells the launcher that the program is gone.
#pragma once

#include <atomic>
#include <cstdint>

namespace panelemu {

enum class RecordKind : std::uint32_t {
  kHello = 1,  // the library is attached: value = record size
  kOut,        // port, value
  kIn,         // port, value as read
  kIoperm,     // port = from, value = count, flags: kIopermOn, kIopermGranted
  kExit,       // the program is ending normally
};

inline constexpr std::uint32_t kIopermOn = 0x1;
inline constexpr std::uint32_t kIopermGranted = 0x2;

struct Record {
  std::uint64_t time;  // microseconds on the emulated clock
  RecordKind kind;
  std::uint32_t port;
  std::uint32_t value;
  std::uint32_t flags;
};
static_assert(sizeof(Record) == 24);

// Room for about 0.2 s of a run on the virtual clock, while the launcher draws or writes.
inline constexpr std::uint32_t kRingRecords = 1u << 16;

// Each counter on a cache line of its own, so that the two sides do not slow each other.
struct alignas(64) RingWord {
  std::atomic<std::uint32_t> value{0};
};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

// Counters count records ever added or taken, modulo 2^32: their difference is what the ring
// holds. Only the library adds, only the launcher takes.
struct Ring {
  RingWord added;           // written by the library once the record is in its slot
  RingWord taken;           // written by the launcher; the library waits on it (futex) when full
  RingWord launcherAsleep;  // 1: the launcher waits for a byte on the pipe before it looks again
  RingWord libraryWaits;    // 1: the library waits for room, and wants a wake-up on `taken`
  Record records[kRingRecords];
};

// Environment the launcher sets for the library.
inline constexpr char kEnvFd[] = "LCDTEXT_SIM_FD";                   // the pipe's write end
inline constexpr char kEnvRing[] = "LCDTEXT_SIM_RING";               // the ring's segment id
inline constexpr char kEnvClock[] = "LCDTEXT_SIM_CLOCK";             // real, virtual, or a speed N
inline constexpr char kEnvControl[] = "LCDTEXT_SIM_CONTROL";         // control register at power-on
inline constexpr char kEnvDenyIoperm[] = "LCDTEXT_SIM_DENY_IOPERM";  // 1: ioperm fails, EPERM
inline constexpr char kEnvRom[] = "LCDTEXT_SIM_ROM";                 // the panel's ROM: a00, a02

}  // namespace panelemu
