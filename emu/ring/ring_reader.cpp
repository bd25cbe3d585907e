#include "ring_reader.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace ring {

RingReader::RingReader(Ring& ring, int wakeups)
    : ring_(ring), wakeups_(wakeups), taken_(ring.taken.value.load()) {}

std::uint32_t RingReader::Ready() const {
  return ring_.added.value.load(std::memory_order_acquire) - taken_;
}

protocol::Record RingReader::Take() { return ring_.records[taken_++ % kRingRecords]; }

// The writer may wait for room in the ring, asleep on `taken`.
void RingReader::MakeRoom() {
  ring_.taken.value.store(taken_);
  if (ring_.writerWaits.value.load() == 0) return;
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&ring_.taken.value), FUTEX_WAKE, 1, nullptr,
          nullptr, 0);
}

// The pipe ends only once the writer's process is gone, after its last record was added.
bool RingReader::Ended() const { return writerGone_ && Ready() == 0; }

bool RingReader::Await(std::span<pollfd> others, int milliseconds) {
  std::vector<pollfd> watched{{writerGone_ ? -1 : wakeups_, POLLIN, 0}};
  watched.insert(watched.end(), others.begin(), others.end());
  int n = poll(watched.data(), watched.size(), milliseconds);
  for (std::size_t i = 0; i < others.size(); ++i)
    others[i].revents = n > 0 ? watched[i + 1].revents : 0;
  if (n <= 0) return n < 0 && errno == EINTR;
  if (watched[0].revents != 0) TakeWakeups();
  return true;
}

bool RingReader::Sleep(std::span<pollfd> others, int milliseconds) {
  ring_.readerAsleep.value.store(1);
  bool came = true;
  if (ring_.added.value.load() == taken_) {  // sequentially consistent, as ring.h says
    came = Await(others, milliseconds);
  } else {
    for (pollfd& other : others)
      other.revents = 0;
  }
  ring_.readerAsleep.value.store(0);  // awake: no wake-up is needed now
  return came;
}

void RingReader::TakeWakeups() {
  char bytes[256];
  ssize_t n = read(wakeups_, bytes, sizeof bytes);
  if (n == 0 || (n < 0 && errno != EINTR)) writerGone_ = true;
}

}  // namespace ring
