// Where a text view or a file view writes: standard output or a file. Bytes are gathered and
// written with write(2); the first failure is kept with the system's reason and what follows
// is dropped, so that the run can stop and say which output was lost and why.
#pragma once

#include <streambuf>
#include <string>
#include <string_view>

namespace sim {

class Output final : public std::streambuf {
 public:
  // `name` is what a message calls it: "standard output", or the file's path.
  Output(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void Write(std::string_view bytes);
  // Writes what has gathered; false once any write to this output has failed.
  bool Flush();
  bool failed() const { return error_ != 0; }
  // Drops what has gathered and not been written yet.
  void Discard() { pending_.clear(); }
  // "<name>: <reason>" for the first failure.
  std::string Failure() const;
  // Fails it for a reason of the writer's own, not the system's (a file that would be too big
  // for its reader), unless it has failed already; what has gathered is dropped.
  void Fail(std::string reason);

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* bytes, std::streamsize count) override;
  int sync() override { return Flush() ? 0 : -1; }

 private:
  int fd_;
  std::string name_;
  std::string pending_;
  int error_ = 0;       // errno of the first failed write
  std::string reason_;  // the writer's own reason, when it said one
};

// A standard stream (0, 1 or 2) that is closed when lcdtext-sim starts is taken by /dev/null,
// opened the other way (for reading in place of an output), so that using it fails as it
// would have (EBADF) and no file or pipe that lcdtext-sim opens takes its number.
void HoldClosedStandardStreams();

}  // namespace sim
