// A file that --svg or --vcd names. A regular file (or a new one) is written under a
// temporary name beside it and renamed into place only once it is complete, so that a run
// that fails, or is cut short, leaves the file that was there whole. Anything else, a device
// such as /dev/null or a FIFO, is written to directly.
#pragma once

#include <memory>
#include <string>

#include "output.h"

namespace sim {

class OutputFile {
 public:
  // Opens the file for writing, creating the temporary one; nothing, and "<path>: <reason>"
  // in *error, when it cannot be written. The file itself is not touched yet.
  static std::unique_ptr<OutputFile> Open(const std::string& path, std::string* error);
  // Removes the temporary file unless Commit has put it in place.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  Output& output() { return output_; }
  // Writes what is left and puts the file in place; false, with "<path>: <reason>" in
  // *error, when it could not be written whole (the old file is then left as it was).
  bool Commit(std::string* error);

 private:
  OutputFile(int fd, const std::string& given, std::string path, std::string temporary,
             unsigned mode);

  int fd_;
  std::string given_;      // as the command line names it, for messages
  std::string path_;       // where the file goes (a link to a regular file is followed)
  std::string temporary_;  // empty when written to directly
  unsigned mode_;          // the permissions it gets: the old file's, or as a new file's
  Output output_;
  bool committed_ = false;
};

// Whether two paths name one file, whether it exists yet or not.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace sim
