/*
 * Locates the demo feed under the source folder compiled in; the final screen is built from
 * literals.
 */
#include "demo.h"

#include "run_program.h"
#include "screen.h"

namespace testsupport {

std::string DemoFeedPath() { return TESTSUPPORT_SOURCE_DIR "/examples/demo.feed"; }

std::string DemoFeed() { return FileContents(DemoFeedPath()); }

std::string DemoScreen() { return Screen("Hello from lcdtext", "2x20 HD44780 panel"); }

}  // namespace testsupport
