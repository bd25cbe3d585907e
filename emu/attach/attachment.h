// The state the preloaded library keeps in the emulated process, set up before main runs.
#pragma once

#include <cstdint>

#include "clock.h"
#include "port_space.h"
#include "record.h"

namespace panelemu {

struct Attachment {
  panel::Clock* clock = nullptr;
  panel::PortSpace* ports = nullptr;
  Ring* ring = nullptr;  // shared with the launcher
  int fd = -1;           // the pipe for wake-ups
  bool denyIoperm = false;
};

extern Attachment G_attachment;

// Adds one record, stamped with the emulated clock, to the ring, and wakes the launcher if it
// sleeps. The launcher sees the record at once: whatever the clock, it has seen everything up
// to a moment before that moment has passed, and nothing is lost when the program is killed.
// Waits while the ring is full. Async-signal-safe.
void Send(RecordKind kind, std::uint32_t port, std::uint32_t value, std::uint32_t flags = 0);

// Writes "libpanelemu: <text>\n" to standard error. Async-signal-safe.
void Complain(const char* text);

// Installs the trap for port instructions.
void InstallPortTrap();

}  // namespace panelemu
