// The glass as dots in plain text, for a terminal without the live panel and for scripts:
// each row of cells as its 8 dot rows, '#' for a lit dot and '.' for a dark one, 5 characters a
// cell, cells apart by one space, and one empty line between the two rows of cells.
#pragma once

#include <string>

#include "glass.h"

namespace sim {

std::string DotsText(const panel::Glass& picture);

}  // namespace sim
