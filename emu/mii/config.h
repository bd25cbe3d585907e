// What the test sets up for the emulated driver, read from the file named by MIIEMU_CONFIG.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "phy.h"

namespace miiemu {

struct Config {
  std::string interface;                        // the one name the emulated driver answers for
  uint16_t reportedAddress = 1;                 // the PHY address the PHY request answers
  int busAddress = -1;                          // where the PHY sits; -1: the reported address
  int phyRequestError = 0;                      // errno for the PHY request, 0: it succeeds
  std::array<int, kRegisterCount> readError{};  // errno per register read, 0: it succeeds
  std::string logPath;                          // every request answered is appended here
  Phy phy;                                      // the PHY, with the history the file gives it
};

// Reads the file; on failure returns false with a message naming the line.
bool LoadConfig(const char* path, Config* config, std::string* error);

}  // namespace miiemu
