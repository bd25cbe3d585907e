/*
 * Compares two texts whole, and only when they differ cuts both into lines to find and report the
 * first that parts them.
 */
#include "same_lines.h"

#include <vector>

#include "run_program.h"

namespace testsupport {

testing::AssertionResult SameLines(const std::string& expected, const std::string& actual) {
  if (expected == actual) return testing::AssertionSuccess();
  auto want = Lines(expected);
  auto got = Lines(actual);
  size_t first = 0;
  // The scan also stops at the end of the shorter text, so first can equal one size; lineAt then
  // gives "(no line)" for that side.
  while (first < want.size() && first < got.size() && want[first] == got[first])
    ++first;
  auto lineAt = [](const std::vector<std::string>& lines, size_t i) {
    return i < lines.size() ? Visible(lines[i]) : std::string("(no line)");
  };
  return testing::AssertionFailure()
         << "first difference at line " << first + 1 << " of " << want.size() << " expected, "
         << got.size() << " printed\n  expected: " << lineAt(want, first)
         << "\n  printed:  " << lineAt(got, first) << "\nwhole output:\n"
         << Visible(actual);
}

}  // namespace testsupport
