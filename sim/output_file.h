// A file that --svg, --vcd or --animation names, taken as a shell's `>` takes it: the file
// that the name leads to (through symbolic links, a dangling one too) is opened for writing,
// or made, before the run, so that one that cannot be written is reported before anything
// runs, and it stays the same file: its mode, owner and hard links are kept, and only its
// contents change.
//
// A regular file's new contents gather aside (in memory) while the run goes; only at the end,
// once the room they take is reserved on the file's disk, are they written over the old ones.
// So a run that fails, or is killed, leaves the old contents whole, and a file that the run
// made is removed again when it fails (killed, it stays, empty). Anything else, a device such
// as /dev/null or a FIFO, is written to as the run goes.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "output.h"

namespace sim {

class OutputFile {
 public:
  // Opens the file for writing, making it if there is none; nothing, and "<path>: <reason>" in
  // *error, when it cannot be written. Its contents are not touched yet.
  static std::unique_ptr<OutputFile> Open(const std::string& path, std::string* error);
  // Removes the file again if Open made it and Commit has not written it.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  Output& output() { return output_; }
  // Puts what the view wrote in the file; false, with "<path>: <reason>" in *error, when it
  // could not be written whole (the old contents are then left as they were, unless the disk
  // fails while they are overwritten).
  bool Commit(std::string* error);
  // Drops what the view has written so far, for a view that starts anew (a recorded run
  // followed from its start again). A device or a FIFO, written as the run goes, keeps it.
  void StartAnew();

 private:
  OutputFile(int fd, int gathered, const std::string& given, std::string made, dev_t device,
             ino_t inode);
  bool WriteOver(std::string* error);

  int fd_;             // the file itself
  int gathered_;       // where a regular file's new contents gather; -1: written directly
  std::string given_;  // as the command line names it, for messages
  std::string made_;   // the path of the file Open made, if it did
  dev_t device_;
  ino_t inode_;
  Output output_;
  bool committed_ = false;
};

// Whether two paths name one file, whether it exists yet or not: by a link, a hard link or
// another spelling of the path, and for a file yet to be made by the name that opening either
// for writing would make it as (through dangling links too).
bool SameFile(const std::string& a, const std::string& b);

}  // namespace sim
