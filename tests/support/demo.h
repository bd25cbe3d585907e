// The demo feed (examples/demo.feed), which sim/demo shows and the README's examples run: where
// it is and the screen it ends on.
#pragma once

#include <string>

namespace testsupport {

std::string DemoFeedPath();
std::string DemoFeed();  // its lines

// What --screen prints at its end: screen 1, after the lock and the unlock.
std::string DemoScreen();

}  // namespace testsupport
