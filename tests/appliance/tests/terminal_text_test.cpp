// The escape sequences that the README's console test takes as whole, and those it takes as
// left open: a terminal stays inside the latter and may show nothing of what follows. A
// fault shows as a sequence that systemd writes on the appliances' consoles (its colours, its
// terminal reset and size query) taken as broken, or a broken one (Debian 12's systemd cuts
// its colour's end to a bare ESC) taken as whole, so that the console test passes a console on
// which the login prompt does not show.
#include "terminal_text.h"

#include <gtest/gtest.h>

#include <string>

#include "run_program.h"

namespace {

constexpr std::size_t kWhole = std::string::npos;

struct Case {
  const char* name;
  std::string bytes;
  std::size_t broken;  // where the first broken sequence begins, or kWhole
};

TEST(TerminalText, FindsTheFirstEscapeSequenceThatIsNotWhole) {
  const Case kCases[] = {
      {"plain text and line ends", "appliance login: \r\r\n", kWhole},
      {"systemd's colours",
       "[\x1b[0;32m  OK  \x1b[0m] Mounted \x1b[0;1;39mdev-hugepages.mount\x1b[0m", kWhole},
      {"Debian 13's systemd resetting the console and asking its size",
       "\x1b[!p\x1b]104\x07\x1b[?7h\x1b[6n\x1b[32766;32766H\x1b[6n", kWhole},
      {"bracketed paste on and off", "\x1b[?2004hroot@appliance:~# \x1b[?2004l", kWhole},
      {"escapes of two and three bytes",
       "\x1b"
       "c\x1b(B\x1b"
       "7",
       kWhole},
      {"a control string ended by ST", "\x1bP1$r0m\x1b\\after", kWhole},
      {"Debian 12's systemd shortening a unit's name inside its colour's end",
       "Mounting \x1b[0;1;39mdev-mqueue.mount\x1b\xe2\x80\xa6POSIX Message Queue File System...",
       34},
      {"a whole sequence, then a broken one", "\x1b[0m ok \x1b\x1b[0m", 8},
      {"the bytes end after an ESC", "Mounting\x1b", 8},
      {"the bytes end inside a CSI", "\x1b[0;1", 0},
      {"a CSI with a byte no CSI holds", "\x1b[0;\xe2\x80\xa6m", 0},
      {"an OSC never ended", "\x1b]104 and all that follows", 0},
      {"a control string cut by another ESC", "\x1b_note\x1b[0m", 0},
      {"BEL ends an OSC alone", "\x1bPdata\x07more", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + ": " + testsupport::Visible(c.bytes));
    EXPECT_EQ(appliance::FirstBrokenEscape(c.bytes), c.broken);
  }
}

}  // namespace
