// The state the preloaded library keeps in the emulated process, set up before main runs.
#pragma once

#include <cstdint>

#include "clock.h"
#include "port_space.h"
#include "record.h"
#include "ring_writer.h"

namespace panelemu {

struct Attachment {
  panel::Clock* clock = nullptr;
  panel::PortSpace* ports = nullptr;
  // The records go to the launcher through it, from the port trap's signal handler too. That
  // handler runs only at the program's own port instructions, never inside the library's
  // code, so two additions never overlap.
  ring::RingWriter records;
  bool denyIoperm = false;
};

extern Attachment G_attachment;

// Adds one record, stamped with the emulated clock, to the ring. The launcher sees it at once,
// and is woken for it if it sleeps: whatever the clock, the launcher has seen everything up to
// a moment before that moment has passed, and nothing is lost when the program is killed.
// Waits while the ring is full. Async-signal-safe.
void Send(protocol::RecordKind kind, std::uint32_t port, std::uint32_t value,
          std::uint32_t flags = 0);

// Writes "libpanelemu: <text>\n" to standard error. Async-signal-safe.
void Complain(const char* text);

// Installs the trap for port instructions.
void InstallPortTrap();

}  // namespace panelemu
