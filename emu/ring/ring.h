// The ring of records that the library in the emulated program (the writer) shares with
// lcdtext-sim (the reader), in memory both have attached (ring_segment.h). The writer adds a
// record with a few stores and no system call, so a run on the virtual clock costs little
// beyond its trapped port instructions, and a record added is the reader's even if the program
// is killed the next moment. Beside it, a pipe from the writer to the reader carries a byte when
// the reader sleeps and has asked to be woken, and its end of file tells the reader that the
// writer is gone. The writer's half is ring_writer.h, the reader's ring_reader.h.
//
// How the two halves agree without a lock:
// - Only the writer adds and only the reader takes. The counters count records ever added or
//   taken, modulo 2^32, so their difference is what the ring holds.
// - The writer fills a slot before it stores `added`, and the reader loads `added` before it
//   reads a slot, so a record is seen whole. The reader copies a record out before it stores
//   `taken`, and the writer loads `taken` before it fills a slot again, so no record is
//   overwritten before it is taken. (Release stores and acquire loads, at least.)
// - A half about to sleep stores its flag (`readerAsleep`, `writerWaits`) and then looks at the
//   other half's counter once more; the other half stores that counter and then looks at the
//   flag. These four are sequentially consistent, so either the sleeper sees the new count and
//   does not sleep, or the other half sees the flag and wakes it: no wake-up is lost.
#pragma once

#include <atomic>
#include <cstdint>

#include "record.h"

namespace ring {

// Room for about 0.2 s of a run on the virtual clock, while the reader draws or writes.
inline constexpr std::uint32_t kRingRecords = 1u << 16;

// Each counter on a cache line of its own, so that the two halves do not slow each other.
struct alignas(64) RingWord {
  std::atomic<std::uint32_t> value{0};
};
// Lock-free, so that the writer can use them in a signal handler, and the futex can wait on
// one of them as a plain 32-bit word.
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

// All zero is an empty ring.
struct Ring {
  RingWord added;         // stored by the writer once the record is in its slot
  RingWord taken;         // stored by the reader; the writer waits on it (futex) when full
  RingWord readerAsleep;  // 1: the reader waits for a byte on the pipe before it looks again
  RingWord writerWaits;   // 1: the writer waits for room, and wants a futex wake-up on `taken`
  protocol::Record records[kRingRecords];
};

}  // namespace ring
