// What the preloaded library tells lcdtext-sim: one fixed-size record per event, in the order
// the events happened, through the record ring the two share (emu/ring/ring.h). The two are
// always built together, so the layout needs no versioning beyond a check of the record size.
#pragma once

#include <cstdint>

namespace protocol {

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

}  // namespace protocol
