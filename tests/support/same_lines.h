// Two outputs held against each other line by line.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

// Line-by-line comparison whose message names the first line that differs, with unprintable
// bytes shown, so that a long trace does not bury the fault.
testing::AssertionResult SameLines(const std::string& expected, const std::string& actual);

}  // namespace testsupport
