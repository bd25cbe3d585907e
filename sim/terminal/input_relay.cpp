#include "input_relay.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace sim {
namespace {

// A write to a pipe whose reader is gone raises SIGPIPE, which would end lcdtext-sim: here it is
// held back and taken away, so that the write only fails, with EPIPE.
ssize_t WriteWithoutSigpipe(int fd, const std::string& bytes) {
  sigset_t pipe, before;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  sigprocmask(SIG_BLOCK, &pipe, &before);
  ssize_t n = write(fd, bytes.data(), bytes.size());
  int error = errno;
  if (n < 0 && error == EPIPE) {
    timespec none{};
    sigtimedwait(&pipe, nullptr, &none);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  errno = error;
  return n;
}

}  // namespace

InputRelay::InputRelay(int from, int to, TypedAhead ahead)
    : from_(from), to_(to), held_(std::move(ahead.input)), typingEnded_(ahead.ended) {
  // lcdtext-sim never waits for the program to read: it has records to take meanwhile.
  fcntl(to_, F_SETFL, fcntl(to_, F_GETFL) | O_NONBLOCK);
  EndIfDone();  // an end of file typed ahead on an empty line: the program reads it at once
}

InputRelay::~InputRelay() {
  if (to_ >= 0) close(to_);
}

pollfd InputRelay::Wanted() const {
  if (to_ >= 0 && !held_.empty()) return {to_, POLLOUT, 0};
  if (to_ >= 0 && !typingEnded_) return {from_, POLLIN, 0};
  return {-1, 0, 0};
}

void InputRelay::Serve(short revents) {
  if (revents == 0 || to_ < 0) return;
  if (!held_.empty())
    Pass();
  else
    Read();
  EndIfDone();
}

// A read of a terminal that takes whole lines gives one line, or what Ctrl-D ended; nothing
// at all (Ctrl-D on an empty line) ends the typing, as it would have ended the program's.
void InputRelay::Read() {
  char bytes[4096];
  ssize_t n = read(from_, bytes, sizeof bytes);
  if (n > 0) {
    held_.append(bytes, static_cast<std::size_t>(n));
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    typingEnded_ = true;  // Ctrl-D, or a terminal that has hung up
  }
}

void InputRelay::Pass() {
  ssize_t n = WriteWithoutSigpipe(to_, held_);
  if (n > 0) {
    held_.erase(0, static_cast<std::size_t>(n));
  } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
    held_.clear();  // the program has closed its input, or is gone: it takes no more
    typingEnded_ = true;
  }
}

void InputRelay::EndIfDone() {
  if (!typingEnded_ || !held_.empty() || to_ < 0) return;
  close(to_);  // the program reads the end of its input
  to_ = -1;
}

}  // namespace sim
