// What lcdtext-sim asks of the terminal it draws the live panel on: its size and when that
// changes, whether it can show the panel at all, and whether colour is wanted on it.
#pragma once

#include <sys/ioctl.h>

namespace sim {

// The terminal's size; one that does not tell it is taken to have the common 80x24.
winsize TerminalSize(int fd);

// From now on SIGWINCH notes that the terminal has changed size (and interrupts no call).
void WatchResizes();
// Whether the terminal has changed size since the last TakeResize.
bool Resized();
// The same, and forgets it: the caller draws for the terminal's new size.
bool TakeResize();

// NO_COLOR set to anything but the empty string asks for no colour.
bool ColourWanted();

// Whether `fd` is a terminal that can show the live panel: one that takes cursor movements
// (not TERM=dumb) and is large enough for the drawing (pinned above the typing, when the feed
// is typed on it).
bool TerminalCanShowPanel(int fd);

// Whether two descriptors are the same terminal: the program's messages are then placed under
// the drawing; otherwise they go to lcdtext-sim's standard error untouched.
bool SameTerminal(int a, int b);

}  // namespace sim
