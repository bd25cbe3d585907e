// Reads a file that another program is still writing, as `tail -f` follows it: what was added
// since the last look, and the file anew from its start when it has been cut back (QEMU opens
// its -D file anew, truncated, each time it starts), rewritten from its start, or replaced by
// another file under the same name. The file need not exist yet.
#pragma once

#include <sys/types.h>

#include <string>

namespace sim {

class LogFollower {
 public:
  explicit LogFollower(std::string path) : path_(std::move(path)) {}
  ~LogFollower();
  LogFollower(const LogFollower&) = delete;
  LogFollower& operator=(const LogFollower&) = delete;

  struct Step {
    bool exists = false;  // the name leads to a file (false: waiting for one)
    bool anew = false;    // a file other than the one read before, or the same from its start
    std::string bytes;    // what was added, or the new file's from its start; at most a block
    int error = 0;        // errno when the file cannot be read (not ENOENT: that is waited for)
  };

  // The next bytes of the file, from where the last step ended; none when nothing was added.
  // A step returns at most one block: call again at once while bytes come.
  Step Next();

  static constexpr std::size_t kBlock = 256 * 1024;

 private:
  bool OpenFile(Step& step);
  bool ReplacedOrCut();
  void Close();

  std::string path_;
  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  off_t offset_ = 0;
  std::string head_;  // the file's first bytes as read: a file rewritten from its start differs
};

}  // namespace sim
