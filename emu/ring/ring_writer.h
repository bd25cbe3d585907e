// The writer's half of the record ring (ring.h), for the library in the emulated program. It
// is async-signal-safe, as the port trap's signal handler adds records with it: it allocates
// nothing, takes no lock, and makes no system call but write(2) and futex(2) (shmctl(2) and
// shmat(2) to attach). Its errors are returned: what they mean for the program is the
// caller's to decide.
#pragma once

#include <cstdint>

#include "ring.h"

namespace ring {

// The ring that lcdtext-sim shares as the System V segment `id` (ShareRing), attached here;
// nullptr when no segment of a ring's size has that id or it cannot be attached.
Ring* AttachRing(int id);

class RingWriter {
 public:
  RingWriter() = default;
  // Adds to `ring`, and wakes its reader through `wakeups`, the write end of the pipe beside
  // it. Nothing else may add to the ring.
  RingWriter(Ring& ring, int wakeups);

  // Adds the record that `make` returns, once the ring has room for it: while the ring is full
  // it waits for the reader to take records, and only then calls `make`, so that a record
  // stamped with a clock's time is stamped after the wait. Wakes the reader if it sleeps. False
  // when that wake-up could not be written (the reader is gone); the record is added all the
  // same.
  template <typename Make>
  bool Add(Make make) {
    *Room() = make();
    return Publish();
  }

 private:
  protocol::Record* Room();
  void WaitForRoom();
  bool Publish();

  Ring* ring_ = nullptr;
  int wakeups_ = -1;
  std::uint32_t added_ = 0;  // what `added` shows the reader; only this half changes it
};

}  // namespace ring
