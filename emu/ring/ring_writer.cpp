#include "ring_writer.h"

#include <linux/futex.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "write_all.h"

namespace ring {
namespace {

// A futex on one of the ring's words, shared between the two processes.
long Futex(RingWord& word, int operation, std::uint32_t value, const timespec* timeout) {
  return syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word.value), operation, value,
                 timeout, nullptr, 0);
}

}  // namespace

Ring* AttachRing(int id) {
  shmid_ds shown{};
  if (shmctl(id, IPC_STAT, &shown) != 0 || shown.shm_segsz != sizeof(Ring)) return nullptr;
  void* ring = shmat(id, nullptr, 0);
  return ring == reinterpret_cast<void*>(-1) ? nullptr : static_cast<Ring*>(ring);
}

RingWriter::RingWriter(Ring& ring, int wakeups)
    : ring_(&ring), wakeups_(wakeups), added_(ring.added.value.load()) {}

protocol::Record* RingWriter::Room() {
  if (added_ - ring_->taken.value.load(std::memory_order_acquire) >= kRingRecords) WaitForRoom();
  return &ring_->records[added_ % kRingRecords];
}

// The reader takes records far faster than a program adds them, except while it draws or
// writes a slow view: then the program waits, as it waited on a full pipe before.
void RingWriter::WaitForRoom() {
  constexpr timespec kAtMost{0, 100'000'000};  // looks again even if a wake-up was missed
  for (;;) {
    std::uint32_t taken = ring_->taken.value.load();
    if (added_ - taken < kRingRecords) break;
    ring_->writerWaits.value.store(1);
    if (added_ - ring_->taken.value.load() < kRingRecords) break;
    Futex(ring_->taken, FUTEX_WAIT, taken, &kAtMost);
  }
  ring_->writerWaits.value.store(0);
}

// The reader, if it sleeps until the next record, is woken by one byte on the pipe, once.
bool RingWriter::Publish() {
  ring_->added.value.store(++added_);
  std::atomic<std::uint32_t>& asleep = ring_->readerAsleep.value;
  if (asleep.load() == 0 || asleep.exchange(0) == 0) return true;
  constexpr char kWake = 'w';
  return protocol::WriteAll(wakeups_, &kWake, 1);
}

}  // namespace ring
