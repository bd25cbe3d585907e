// Reads QEMU's trace of its parallel port as it comes, in pieces of any size: from a whole
// file, or from a log that QEMU is still writing. Each line of QEMU's log backend (with -msg
// timestamp=on) is "<thread>@<seconds>.<microseconds>:<event> <arguments>"; the accesses are
// the parallel_ioport_read and parallel_ioport_write events.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "events.h"

namespace portlog {

struct Access {
  std::uint64_t wallMicros = 0;  // the host's wall clock when the access ran, in microseconds
  panel::Direction direction = panel::Direction::kOut;
  std::uint16_t port = 0;  // 0x378-0x37A
  std::uint8_t value = 0;  // written, or read
};

// What the lines read so far make of the file, decided before its first access and kept
// after it.
enum class LogKind {
  kNothingYet,    // no whole line yet: an empty file, or one that QEMU has only begun
  kQemuLog,       // QEMU's log, with no access of the port yet (other events, QEMU's messages)
  kPortTrace,     // it holds the port's accesses (or a line of the port's events, error())
  kNoTimestamps,  // the port's events, logged without -msg timestamp=on: no time to replay at
  kForeign,       // whole lines, none of them QEMU's: a feed, a text of some other kind
  kBinary,        // bytes no text holds (a NUL, a control character) before the first access
};

class TraceReader {
 public:
  // Takes the next bytes of the log and appends the accesses of the lines they complete. A
  // line not yet ended is held until its line feed comes. Once the time has gone back, a line
  // of the port's events holds no access as QEMU writes one, or the file is found not to be a
  // trace, it takes nothing more.
  void Feed(std::string_view bytes, std::vector<Access>& accesses);

  LogKind kind() const { return kind_; }
  // The file ends here: a line held, cut short, still tells the file's kind, but its access
  // is left out (QEMU was stopped while it wrote it).
  void End();
  // Whether the reading has stopped: at a line it cannot read past (error()), or at a file
  // that is no trace.
  bool stopped() const;
  // Empty, or why the reading stopped at a line, and the line (its first 80 bytes, control
  // bytes as \xHH). "line 12: the time goes back 0.000250 s: <line>": the host's clock stepped
  // back, or the log is not one run's, and no interval across it can be known. "line 12: not a
  // parallel-port access as QEMU writes one: <line>": a line that names a parallel_ioport
  // event, after QEMU's time or without it, but is not "read [SW] addr 0xNN val 0xNN" (or
  // "write ...") at one of the port's eight addresses: an access the guest made would be lost.
  // A line cut short by QEMU's own message after it (QEMU ended while it wrote the line) is no
  // fault: its access is left out, as a last line's cut short is.
  const std::string& error() const { return error_; }
  // The number of the line that decided a foreign or untimed kind (1 = the first), and that
  // line, for the message that says why.
  int decidingLine() const { return decidingLine_; }
  const std::string& decidingText() const { return decidingText_; }
  int lines() const { return lines_; }  // whole lines taken

 private:
  void TakeLine(std::string_view line, std::vector<Access>& accesses);
  void Classify(std::string_view line);

  std::string held_;  // a line whose line feed has not come yet
  int lines_ = 0;
  std::optional<std::uint64_t> lastTime_;
  LogKind kind_ = LogKind::kNothingYet;
  std::string error_;
  int decidingLine_ = 0;
  std::string decidingText_;
};

// The access a line of QEMU's log backend records, if it records one of the port's registers
// that the panel is wired through (data, status, control). An access of the EPP registers
// after them (offsets 3 to 7), which QEMU's port also answers, is none.
std::optional<Access> ParseAccessLine(std::string_view line);

}  // namespace portlog
