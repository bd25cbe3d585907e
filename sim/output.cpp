/*
 * Gathers bytes and writes them out once 64 KiB have come, or at a Flush. What arrives through the
 * stream interface goes through the same Write as direct calls, so the two stay in order.
 */
#include "output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "write_all.h"

namespace sim {
namespace {

// Enough to write a long trace in few system calls, small enough to show a run as it goes.
constexpr std::size_t kGathered = 64 * 1024;

}  // namespace

void Output::Write(std::string_view bytes) {
  if (failed()) return;
  pending_.append(bytes);
  if (pending_.size() >= kGathered) Flush();
}

bool Output::Flush() {
  // errno is kept at once, before another call can change it.
  if (!failed() && !protocol::WriteAll(fd_, pending_.data(), pending_.size())) error_ = errno;
  pending_.clear();
  return !failed();
}

std::string Output::Failure() const {
  return name_ + ": " + (reason_.empty() ? std::strerror(error_) : reason_);
}

void Output::Fail(std::string reason) {
  if (failed()) return;
  // This code makes failed() true; Failure() gives a non-empty reason_ in place of its text.
  error_ = EFBIG;
  reason_ = std::move(reason);
  pending_.clear();
}

Output::int_type Output::overflow(int_type c) {
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    char byte = traits_type::to_char_type(c);
    Write(std::string_view(&byte, 1));
  }
  return traits_type::not_eof(c);
}

std::streamsize Output::xsputn(const char* bytes, std::streamsize count) {
  Write(std::string_view(bytes, static_cast<std::size_t>(count)));
  return count;
}

void HoldClosedStandardStreams() {
  // Going upwards matters: open takes the lowest free number, which is then fd itself.
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    int held = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      close(held);
    }
  }
}

}  // namespace sim
