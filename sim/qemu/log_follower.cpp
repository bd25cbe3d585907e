#include "log_follower.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace sim {
namespace {

// QEMU's first line begins with its thread and the time to the microsecond: a new run's
// differs from the last one's within these bytes.
constexpr std::size_t kHeadBytes = 64;

ssize_t ReadAt(int fd, char* into, std::size_t size, off_t at) {
  ssize_t n;
  do {
    n = pread(fd, into, size, at);
  } while (n < 0 && errno == EINTR);
  return n;
}

// What a name leads to that is read neither as a file nor as a stream; nothing otherwise.
const char* Unreadable(mode_t mode) {
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISREG(mode) || S_ISFIFO(mode) || S_ISDIR(mode)) return nullptr;
  return "a file of an unknown kind";
}

// Whether a stream that gave nothing has lost its last writer: after a writer has come, the
// kernel reports the hang-up; a FIFO that no one has opened for writing yet reports none.
bool WritersGone(int fd) {
  pollfd stream{fd, POLLIN, 0};
  return poll(&stream, 1, 0) > 0 && (stream.revents & POLLHUP) != 0;
}

}  // namespace

LogFollower::~LogFollower() { Close(); }

void LogFollower::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  offset_ = 0;
  head_.clear();
}

bool LogFollower::OpenFile(Step& step) {
  // A device is never opened: opening some does something.
  struct stat named {};
  if (stat(path_.c_str(), &named) == 0 && (step.unreadable = Unreadable(named.st_mode)))
    return false;
  fd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0) {
    if (errno != ENOENT) step.error = errno;
    return false;
  }
  struct stat file {};
  if (fstat(fd_, &file) != 0) {
    step.error = errno;
  } else if (S_ISDIR(file.st_mode)) {
    step.error = EISDIR;
  } else {
    step.unreadable = Unreadable(file.st_mode);
  }
  if (step.error != 0 || step.unreadable) {
    Close();
    return false;
  }
  stream_ = S_ISFIFO(file.st_mode);
  device_ = file.st_dev;
  inode_ = file.st_ino;
  end_ = file.st_size;
  return true;
}

// Whether the file read so far is not the one to read on: the name leads to another file, or
// this one is shorter than what was read, or begins otherwise than it did.
bool LogFollower::ReplacedOrCut() {
  struct stat named {};
  if (stat(path_.c_str(), &named) == 0 && (named.st_dev != device_ || named.st_ino != inode_))
    return true;
  struct stat file {};
  if (fstat(fd_, &file) != 0 || !S_ISREG(file.st_mode)) return false;
  if (file.st_size < offset_) return true;
  if (head_.empty()) return false;
  std::string head(head_.size(), '\0');
  ssize_t n = ReadAt(fd_, head.data(), head.size(), 0);
  return n >= 0 && head.substr(0, static_cast<std::size_t>(n)) != head_;
}

void LogFollower::ReadFile(Step& step) {
  std::size_t size = kBlock;
  if (reading_ == Reading::kToItsEnd)
    size = static_cast<std::size_t>(std::min<off_t>(static_cast<off_t>(kBlock), end_ - offset_));
  step.bytes.resize(size);
  ssize_t n = size == 0 ? 0 : ReadAt(fd_, step.bytes.data(), size, offset_);
  if (n < 0) {
    step.error = errno == EAGAIN ? 0 : errno;
    n = 0;
  }
  // Read to its end, a file cut back while it is read ends where it was cut.
  step.end = reading_ == Reading::kToItsEnd && n == 0 && step.error == 0;
  step.bytes.resize(static_cast<std::size_t>(n));
  offset_ += n;
  if (head_.size() < kHeadBytes) head_ += step.bytes.substr(0, kHeadBytes - head_.size());
}

void LogFollower::ReadStream(Step& step) {
  step.bytes.resize(kBlock);
  ssize_t n;
  do {
    n = read(fd_, step.bytes.data(), kBlock);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && errno != EAGAIN) step.error = errno;
  step.bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  if (n == 0) {
    step.end = WritersGone(fd_);
    step.noWriter = !step.end;
  }
}

LogFollower::Step LogFollower::Next() {
  Step step;
  if (fd_ >= 0 && !stream_ && reading_ == Reading::kFollow && ReplacedOrCut()) {
    Close();
    step.anew = true;
  }
  if (fd_ < 0 && !OpenFile(step)) return step;
  step.exists = true;
  if (stream_) {
    ReadStream(step);
  } else {
    ReadFile(step);
  }
  return step;
}

void LogFollower::Wait(int milliseconds) const {
  if (stream_ && fd_ >= 0) {
    pollfd stream{fd_, POLLIN, 0};
    poll(&stream, 1, milliseconds);
  } else {
    poll(nullptr, 0, milliseconds);
  }
}

}  // namespace sim
