/*
 * Writes a latch as its register letter and hex byte.
 */
#include "latch.h"

#include "hex.h"

namespace panel {

std::string LatchText(const Latch& latch) {
  return std::string(1, latch.RS ? 'D' : 'I') + " " + Hex(latch.byte);
}

}  // namespace panel
