#include "typed_ahead.h"

#include <unistd.h>  // _POSIX_VDISABLE

namespace sim {
namespace {

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Whether `c` is the character that the setting `index` of c_cc names (none, when disabled).
bool Is(const termios& settings, int index, unsigned char c) {
  return settings.c_cc[index] != _POSIX_VDISABLE && c == settings.c_cc[index];
}

// A byte that the settings change, drop or act on never stays in the queue once the terminal
// has taken it under them: a carriage return that ICRNL maps or IGNCR drops, a line feed that
// INLCR maps, and in canonical mode the erase, kill and end-of-file characters.
bool NotYetTaken(const termios& settings, unsigned char c) {
  if (c == '\r') return (settings.c_iflag & (IGNCR | ICRNL)) != 0;
  if (c == '\n') return (settings.c_iflag & INLCR) != 0;
  return (settings.c_lflag & ICANON) != 0 &&
         (Is(settings, VERASE, c) || Is(settings, VKILL, c) || Is(settings, VEOF, c));
}

// How much of `typed`, from its start, the terminal has not taken yet. What came while another
// program's settings held the terminal came before what came once they were given back: so up
// to the end of the line that holds the last byte not yet taken, all of it. A line begun last
// and not ended that the terminal had shown would have left the cursor after it: with the
// cursor at the start of a line, it was not shown, nor was anything before it.
std::size_t UntakenPart(std::string_view typed, const termios& settings,
                        std::optional<int> cursorColumn) {
  std::size_t lastLine = typed.find_last_of("\r\n");
  lastLine = lastLine == std::string_view::npos ? 0 : lastLine + 1;
  if (lastLine < typed.size() && cursorColumn == 1) return typed.size();
  for (std::size_t i = typed.size(); i > 0; --i) {
    if (!NotYetTaken(settings, static_cast<unsigned char>(typed[i - 1]))) continue;
    if (IsLineEnd(typed[i - 1])) return i;
    std::size_t end = typed.find_first_of("\r\n", i - 1);
    return end == std::string_view::npos ? typed.size() : end + 1;
  }
  return 0;
}

// The terminal's line discipline for the bytes it has not taken: the input mapping, and in
// canonical mode the editing of the line and its echo once it is done.
class LineDiscipline {
 public:
  LineDiscipline(const termios& settings, TypedAhead& out) : settings_(settings), out_(out) {}

  void Take(unsigned char c) {
    if (out_.ended) return;
    if (c == '\r') {
      if (settings_.c_iflag & IGNCR) return;
      if (settings_.c_iflag & ICRNL) c = '\n';
    } else if (c == '\n' && (settings_.c_iflag & INLCR)) {
      c = '\r';
    }
    if (!(settings_.c_lflag & ICANON)) {
      line_ += static_cast<char>(c);
      Deliver();
    } else if (Is(settings_, VERASE, c)) {
      EraseCharacter();
    } else if (Is(settings_, VKILL, c)) {
      line_.clear();
    } else if (Is(settings_, VEOF, c)) {
      if (line_.empty()) out_.ended = true;  // the program reads an end of file
      Deliver();                             // or the line so far, without an end
    } else {
      line_ += static_cast<char>(c);
      if (c == '\n') Deliver();
    }
  }

  // A line not ended yet goes on with what is typed after it.
  void Finish() { Deliver(); }

 private:
  // With IUTF8, the whole of a UTF-8 character: its continuation bytes and its lead.
  void EraseCharacter() {
    bool utf8 = (settings_.c_iflag & IUTF8) != 0;
    while (utf8 && !line_.empty() && (static_cast<unsigned char>(line_.back()) & 0xC0) == 0x80)
      line_.pop_back();
    if (!line_.empty()) line_.pop_back();
  }

  void Deliver() {
    out_.input += line_;
    if (settings_.c_lflag & ECHO) {
      for (char c : line_)
        out_.echo += Shown(static_cast<unsigned char>(c));
    }
    line_.clear();
  }

  // A control character as ECHOCTL shows it ("^C"); others as they are.
  std::string Shown(unsigned char c) const {
    bool control = c < 0x20 || c == 0x7F;
    if ((settings_.c_lflag & ECHOCTL) && control && c != '\t' && c != '\n')
      return {'^', static_cast<char>(c ^ 0x40)};
    return std::string(1, static_cast<char>(c));
  }

  const termios& settings_;
  TypedAhead& out_;
  std::string line_;  // the line being typed
};

}  // namespace

TypedAhead TakeTypedAhead(std::string_view typed, const termios& settings,
                          std::optional<int> cursorColumn) {
  TypedAhead taken;
  std::size_t untaken = UntakenPart(typed, settings, cursorColumn);
  LineDiscipline discipline(settings, taken);
  for (char c : typed.substr(0, untaken))
    discipline.Take(static_cast<unsigned char>(c));
  discipline.Finish();
  // The rest was taken as it came; after an end of file the program reads no more.
  if (!taken.ended) taken.input += typed.substr(untaken);
  return taken;
}

}  // namespace sim
