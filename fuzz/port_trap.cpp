#include "port_trap.h"

#include <signal.h>

#include "capability.h"
#include "port_trap_core.h"

namespace fuzz {
namespace {

PortHandler* G_ports = nullptr;
struct sigaction G_previous;

void OnFault(int, siginfo_t* info, void* context) {
  if (panelemu::ServePortFault(*info, context, *G_ports) == panelemu::PortFault::kServed) return;
  // Not ours: returning re-runs the faulting instruction under the handler that was there
  // before, so that a real crash is still reported as one.
  sigaction(SIGSEGV, &G_previous, nullptr);
}

}  // namespace

void TrapPortInstructions(PortHandler& ports) {
  G_ports = &ports;
  panelemu::TrapFaults(OnFault, &G_previous);
}

bool RenouncePortRights() {
  panelemu::GiveUpPortRights();
  // Nor can this process, or a program it starts, take them back: without CAP_SYS_RAWIO
  // the kernel refuses ioperm and iopl.
  return sim::DropCapability(CAP_SYS_RAWIO);
}

}  // namespace fuzz
