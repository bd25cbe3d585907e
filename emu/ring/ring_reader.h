// The reader's half of the record ring (ring.h), for lcdtext-sim: it takes the records in the
// order they were added, gives their room back to the writer, and sleeps until the writer
// wakes it, watching other descriptors meanwhile.
#pragma once

#include <poll.h>

#include <cstdint>
#include <span>

#include "ring.h"

namespace ring {

class RingReader {
 public:
  // Takes from `ring`, woken through `wakeups`, the read end of the pipe beside it, whose end
  // of file tells that the writer is gone. Nothing else may take from the ring.
  RingReader(Ring& ring, int wakeups);

  // How many records the writer has added that are not taken yet.
  std::uint32_t Ready() const;
  // The oldest record not taken yet; only when Ready() is not 0. Its slot stays the reader's,
  // and the writer waits for it, until MakeRoom.
  protocol::Record Take();
  // Gives the slots of the records taken so far back to the writer, and wakes the writer if it
  // waits for room.
  void MakeRoom();
  // Whether the writer is gone and every record it added is taken: nothing more comes.
  bool Ended() const;

  // Waits at most `milliseconds` (-1: as long as it takes) for a wake-up, the writer's end or
  // one of `others`, whose revents it sets as poll(2) does. True when one of them came, or a
  // signal cut the wait short (for the caller to look at); false when the time passed.
  bool Await(std::span<pollfd> others, int milliseconds);
  // As Await, once the writer has been told that the reader sleeps, so that its next record
  // wakes it; true at once, with no wait, when a record came before it was told.
  bool Sleep(std::span<pollfd> others, int milliseconds);

 private:
  void TakeWakeups();

  Ring& ring_;
  int wakeups_;
  std::uint32_t taken_;
  bool writerGone_ = false;  // the pipe has ended: nothing more is added to the ring
};

}  // namespace ring
