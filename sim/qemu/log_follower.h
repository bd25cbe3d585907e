// Reads a log that another program may still be writing, a block at a time, so that what is
// held in memory does not grow with the log. Followed, as `tail -f` follows a file: what was
// added since the last look, and the file anew from its start when it has been cut back (QEMU
// opens its -D file anew, truncated, each time it starts), rewritten from its start, or
// replaced by another file under the same name; the file need not exist yet. Read to its end:
// the file as far as it reached when it was opened. A FIFO or a pipe (QEMU's -D can write into
// one) is read as a stream either way: what comes, in order, until its last writer closes it;
// it has no start to read anew from.
#pragma once

#include <sys/types.h>

#include <string>

namespace sim {

class LogFollower {
 public:
  enum class Reading { kFollow, kToItsEnd };

  LogFollower(std::string path, Reading reading) : path_(std::move(path)), reading_(reading) {}
  ~LogFollower();
  LogFollower(const LogFollower&) = delete;
  LogFollower& operator=(const LogFollower&) = delete;

  struct Step {
    bool exists = false;    // the name leads to a file (false: waiting for one)
    bool anew = false;      // a file other than the one read before, or the same from its start
    bool end = false;       // nothing more will come: the end reached, or a stream's writers gone
    bool noWriter = false;  // a FIFO that no program has opened for writing yet
    std::string bytes;      // what was added, or the new file's from its start; at most a block
    int error = 0;  // errno when the file cannot be read (not ENOENT when followed: waited for)
    // What the name leads to when it is neither a file nor a stream ("a character device");
    // nothing is read from it.
    const char* unreadable = nullptr;
  };

  // The next bytes of the file, from where the last step ended; none when nothing was added.
  // A step returns at most one block: call again at once while bytes come.
  Step Next();

  // Waits up to `milliseconds` for more to read: on a stream, until bytes or the end come.
  // A signal ends the wait early.
  void Wait(int milliseconds) const;

  // Whether the file read is a FIFO or a pipe.
  bool stream() const { return stream_; }

  static constexpr std::size_t kBlock = 256 * 1024;

 private:
  bool OpenFile(Step& step);
  bool ReplacedOrCut();
  void ReadFile(Step& step);
  void ReadStream(Step& step);
  void Close();

  std::string path_;
  Reading reading_;
  int fd_ = -1;
  bool stream_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  off_t offset_ = 0;
  off_t end_ = 0;     // read to its end: the file's size when it was opened
  std::string head_;  // the file's first bytes as read: a file rewritten from its start differs
};

}  // namespace sim
