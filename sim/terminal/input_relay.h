// The feed typed on the terminal, passed on to the program through a pipe. The live panel asks
// the terminal where its cursor is, and the answer comes on the terminal's input, after what was
// typed ahead: lcdtext-sim reads that input itself, so that the typing ahead reaches the program
// with the rest instead of being taken for part of the answer.
#pragma once

#include <poll.h>

#include <string>

#include "typed_ahead.h"

namespace sim {

class InputRelay {
 public:
  // `from`: the terminal; `to`: the write end of the program's standard input, closed once the
  // typing has ended (Ctrl-D) and all of it is passed on; `ahead`: what was typed ahead, first,
  // which may have ended the typing already.
  InputRelay(int from, int to, TypedAhead ahead);
  ~InputRelay();
  InputRelay(const InputRelay&) = delete;
  InputRelay& operator=(const InputRelay&) = delete;

  // What to wait for: more typing, or room in the pipe for what is held; fd -1 for nothing.
  pollfd Wanted() const;
  // Serves what poll(2) found for Wanted().
  void Serve(short revents);

 private:
  void Read();
  void Pass();
  void EndIfDone();

  int from_;
  int to_;
  std::string held_;  // read from the terminal, not yet in the pipe
  bool typingEnded_ = false;
};

}  // namespace sim
