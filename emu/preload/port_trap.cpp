// Catches the process's port instructions (port_trap_core.h): each is served from the emulated
// registers and recorded for the launcher, and any other fault takes its course. Everything
// here is async-signal-safe: it only computes, reads the clock, and may call write(2) and
// futex(2).
#include <signal.h>

#include <cstdint>

#include "attachment.h"
#include "hex.h"
#include "port_trap_core.h"

namespace panelemu {
namespace {

using protocol::RecordKind;

// Where the program's port instructions go: the emulated registers, each access recorded for
// the launcher as the program makes it.
struct RecordedPorts {
  std::uint8_t In(std::uint16_t port) {
    std::uint8_t value = G_attachment.ports->Read(port);
    Send(RecordKind::kIn, port, value);
    return value;
  }
  void Out(std::uint16_t port, std::uint8_t value) {
    Send(RecordKind::kOut, port, value);
    G_attachment.ports->Write(port, value);
  }
};

// "SIGSEGV at 0x...: <why>", built without printf.
void ComplainAt(greg_t ip, const char* why) {
  char text[160] = "SIGSEGV at ";
  char* p = text + sizeof "SIGSEGV at " - 1;
  p += panel::WriteHex(p, static_cast<std::uintptr_t>(ip),
                       static_cast<int>(2 * sizeof(std::uintptr_t)));
  *p++ = ':';
  *p++ = ' ';
  for (const char* w = why; *w != '\0' && p < text + sizeof text - 1; ++w)
    *p++ = *w;
  *p = '\0';
  Complain(text);
}

// Lets the fault take its course: with the default action back, returning re-executes the
// instruction and the process ends by SIGSEGV as it would have without the emulator.
void GiveUp(greg_t ip, const char* why) {
  ComplainAt(ip, why);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigaction(SIGSEGV, &fallback, nullptr);
}

void OnSegv(int, siginfo_t* info, void* context) {
  RecordedPorts ports;
  switch (ServePortFault(*info, context, ports)) {
    case PortFault::kServed:
      return;
    case PortFault::kNotProtectionFault:
      return GiveUp(FaultingInstruction(context),
                    "not a protection fault, so not a port instruction");
    case PortFault::kNotPortInstruction:
      return GiveUp(FaultingInstruction(context),
                    "not a byte-wide in or out through al; not emulated");
  }
}

}  // namespace

void InstallPortTrap() { TrapFaults(OnSegv); }

}  // namespace panelemu
