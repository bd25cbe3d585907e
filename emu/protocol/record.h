// What the preloaded library tells lcdtext-sim: one fixed-size record per event, in the order
// the events happened, through the record ring the two share (emu/ring/ring.h). The two are
// always built together, so the layout needs no versioning beyond a check of the record size.
#pragma once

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

// Environment the launcher sets for the library.
inline constexpr char kEnvFd[] = "LCDTEXT_SIM_FD";                   // the pipe's write end
inline constexpr char kEnvRing[] = "LCDTEXT_SIM_RING";               // the ring's segment id
inline constexpr char kEnvClock[] = "LCDTEXT_SIM_CLOCK";             // real, virtual, or a speed N
inline constexpr char kEnvControl[] = "LCDTEXT_SIM_CONTROL";         // control register at power-on
inline constexpr char kEnvDenyIoperm[] = "LCDTEXT_SIM_DENY_IOPERM";  // 1: ioperm fails, EPERM
inline constexpr char kEnvRom[] = "LCDTEXT_SIM_ROM";                 // the panel's ROM: a00, a02

}  // namespace panelemu
