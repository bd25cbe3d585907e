// The record ring alone: its writer and its reader on two threads of one process, as the
// program's library and lcdtext-sim use it from two. A fault in the ring loses, repeats or
// overwrites a record, which shows in the numbers of the records taken; or it leaves a half
// asleep that should have been woken, which shows as a sleep that ended by its deadline.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/shm.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "ring_reader.h"
#include "ring_segment.h"
#include "ring_writer.h"

namespace ring {
namespace {

using protocol::Record;
using protocol::RecordKind;

// Far beyond any wait that ends by a wake-up: a sleep that lasts this long was not woken.
constexpr int kNeverMilliseconds = 60'000;

// The record numbered n, told apart from every other by its time and its value.
Record Numbered(std::uint32_t n) {
  return Record{std::uint64_t{n} * 10, RecordKind::kOut, 0x378, n, 0};
}

bool IsNumbered(const Record& record, std::uint32_t n) {
  return record.time == std::uint64_t{n} * 10 && record.kind == RecordKind::kOut &&
         record.port == 0x378 && record.value == n;
}

// A ring in this process's memory, all zero, and the wake-up pipe beside it.
class RingTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(pipe2(wakeups_, O_CLOEXEC), 0); }
  void TearDown() override {
    for (int fd : wakeups_)
      if (fd >= 0) close(fd);
  }
  // A new empty ring and pipe, for the next case of a table.
  void Renew() {
    TearDown();
    ring_ = std::make_unique<Ring>();
    SetUp();
  }
  int WakeupBytes() const {
    int bytes = -1;
    ioctl(wakeups_[0], FIONREAD, &bytes);
    return bytes;
  }

  std::unique_ptr<Ring> ring_ = std::make_unique<Ring>();
  int wakeups_[2] = {-1, -1};
};

// The writer adds its records and ends; the reader takes them as they come and sleeps between.
// It sees the end only once it has taken every record, all of them in the order they were
// added, however often the ring was full and the writer waited for room.
TEST_F(RingTest, AWriterThatEndsLeavesEveryRecordToTheReader) {
  for (std::uint32_t count : {0u, 1u, kRingRecords, 3 * kRingRecords + 17}) {
    SCOPED_TRACE(std::to_string(count) + " records");
    Renew();
    int end = std::exchange(wakeups_[1], -1);  // the writer's, closed as its process ends
    std::thread writer([&, end] {
      RingWriter records(*ring_, end);
      for (std::uint32_t n = 0; n < count; ++n)
        records.Add([n] { return Numbered(n); });
      close(end);
    });
    RingReader records(*ring_, wakeups_[0]);
    std::uint32_t taken = 0, misplaced = 0, sleeps = 0, unwoken = 0;
    for (;;) {
      for (std::uint32_t ready = records.Ready(); ready != 0; --ready)
        if (!IsNumbered(records.Take(), taken++)) ++misplaced;
      records.MakeRoom();
      if (records.Ended()) break;
      ++sleeps;
      if (!records.Sleep({}, kNeverMilliseconds)) ++unwoken;
    }
    writer.join();
    EXPECT_EQ(taken, count);
    EXPECT_EQ(misplaced, 0u) << "records out of their order";
    EXPECT_EQ(unwoken, 0u) << "of " << sleeps << " sleeps, some were not woken";
  }
}

// The writer fills the ring and then waits, without overwriting the oldest record, until the
// reader has taken it and made room.
TEST_F(RingTest, AFullRingMakesTheWriterWaitForRoom) {
  std::atomic<bool> allAdded{false};
  std::thread writer([&] {
    RingWriter records(*ring_, wakeups_[1]);
    for (std::uint32_t n = 0; n <= kRingRecords; ++n)  // one more than the ring holds
      records.Add([n] { return Numbered(n); });
    allAdded = true;
  });
  while (ring_->writerWaits.value.load() == 0 && !allAdded)
    std::this_thread::yield();
  EXPECT_FALSE(allAdded) << "added to a full ring";
  EXPECT_EQ(ring_->added.value.load(), kRingRecords);
  RingReader records(*ring_, wakeups_[0]);
  EXPECT_TRUE(IsNumbered(records.Take(), 0)) << "the oldest record was overwritten";
  records.MakeRoom();
  writer.join();
  ASSERT_EQ(records.Ready(), kRingRecords);
  std::uint32_t misplaced = 0;
  for (std::uint32_t n = 1; n <= kRingRecords; ++n)
    if (!IsNumbered(records.Take(), n)) ++misplaced;
  EXPECT_EQ(misplaced, 0u);
  EXPECT_EQ(ring_->writerWaits.value.load(), 0u) << "the writer no longer waits";
}

// A reader that goes to sleep on an empty ring is woken by the next record: through the pipe
// when the record comes once the reader has said that it sleeps, and at once when the record
// came before, for which the writer, seeing the reader awake, wrote no wake-up.
TEST_F(RingTest, ASleepingReaderIsWokenByTheNextRecord) {
  for (bool whileAsleep : {true, false}) {
    SCOPED_TRACE(whileAsleep ? "added while the reader sleeps" : "added before it sleeps");
    Renew();
    RingReader records(*ring_, wakeups_[0]);
    auto add = [&] {
      while (whileAsleep && ring_->readerAsleep.value.load() == 0)
        std::this_thread::yield();
      RingWriter(*ring_, wakeups_[1]).Add([] { return Numbered(7); });
    };
    std::thread writer;
    if (whileAsleep)
      writer = std::thread(add);
    else
      add();
    EXPECT_TRUE(records.Sleep({}, kNeverMilliseconds)) << "slept on after the record came";
    if (writer.joinable()) writer.join();
    EXPECT_EQ(ring_->readerAsleep.value.load(), 0u) << "awake";
    ASSERT_EQ(records.Ready(), 1u);
    EXPECT_TRUE(IsNumbered(records.Take(), 7));
    if (!whileAsleep) {
      EXPECT_EQ(WakeupBytes(), 0) << "a wake-up for a reader that was awake";
    }
  }
}

// While the ring is empty, the reader's wait also ends for the other descriptors it watches,
// whose readiness it hands back, and for nothing else before its time is up.
TEST_F(RingTest, AWaitEndsForAnotherDescriptorOrWhenItsTimeIsUp) {
  int other[2];
  ASSERT_EQ(pipe2(other, O_CLOEXEC), 0);
  RingReader records(*ring_, wakeups_[0]);
  pollfd watched[1] = {{other[0], POLLIN, 0}};
  EXPECT_FALSE(records.Await(watched, 0)) << "nothing came";
  EXPECT_FALSE(records.Sleep(watched, 0)) << "nothing came";
  EXPECT_EQ(watched[0].revents, 0);
  ASSERT_EQ(write(other[1], "x", 1), 1);
  for (bool asleep : {false, true}) {
    SCOPED_TRACE(asleep ? "asleep" : "awake");
    watched[0].revents = 0;
    bool came = asleep ? records.Sleep(watched, kNeverMilliseconds)
                       : records.Await(watched, kNeverMilliseconds);
    EXPECT_TRUE(came);
    EXPECT_EQ(watched[0].revents, POLLIN);
    EXPECT_EQ(records.Ready(), 0u);
    EXPECT_FALSE(records.Ended());
  }
  EXPECT_EQ(ring_->readerAsleep.value.load(), 0u);
  close(other[0]);
  close(other[1]);
}

// The ring lcdtext-sim shares is the one the library attaches by its id: another mapping of
// the same memory. An id that names no segment of a ring's size attaches nothing.
TEST_F(RingTest, TheLibraryAttachesTheRingThatIsSharedAndNoOther) {
  std::string error;
  auto shared = ShareRing(&error);
  ASSERT_TRUE(shared) << error;
  Ring* attached = AttachRing(shared->id);
  ASSERT_NE(attached, nullptr);
  EXPECT_NE(attached, shared->ring);
  RingWriter(*attached, wakeups_[1]).Add([] { return Numbered(5); });
  RingReader records(*shared->ring, wakeups_[0]);
  ASSERT_EQ(records.Ready(), 1u);
  EXPECT_TRUE(IsNumbered(records.Take(), 5));
  shmdt(attached);
  shmdt(shared->ring);

  int small = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
  ASSERT_GE(small, 0);
  EXPECT_EQ(AttachRing(small), nullptr) << "a segment of another size";
  shmctl(small, IPC_RMID, nullptr);
  EXPECT_EQ(AttachRing(small), nullptr) << "a segment that is gone";
  EXPECT_EQ(AttachRing(-1), nullptr);
}

}  // namespace
}  // namespace ring
