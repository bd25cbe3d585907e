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
  int fd = -1;
  bool denyIoperm = false;
};

extern Attachment G_attachment;

// Adds one record stamped with the emulated clock to the batch for the launcher, and sends the
// batch when it is full. Async-signal-safe.
void Send(RecordKind kind, std::uint32_t port, std::uint32_t value, std::uint32_t flags = 0);

// Sends the records batched so far. Called before every sleep, so that the launcher has seen
// everything up to a moment before that moment has passed (the live view's pace), at the end,
// and before a fault the library does not serve ends the process. Async-signal-safe.
void SendBatch();

// Writes "libpanelemu: <text>\n" to standard error. Async-signal-safe.
void Complain(const char* text);

// Installs the trap for port instructions.
void InstallPortTrap();

}  // namespace panelemu
