#include "port_trap.h"

#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include "capability.h"
#include "port_instruction.h"

namespace fuzz {
namespace {

PortHandler* G_ports = nullptr;
struct sigaction G_previous;

// Serves the port instruction at the faulting address; false if it is none that is served.
bool ServePortInstruction(greg_t* registers) {
  using namespace panelemu;
  PortInstruction instruction{};
  const auto* code = reinterpret_cast<const std::uint8_t*>(registers[kIp]);
  if (!DecodePortInstruction(code, static_cast<std::uint16_t>(registers[kDx]), instruction)) {
    return false;
  }
  if (instruction.isOut) {
    G_ports->Out(instruction.port, static_cast<std::uint8_t>(registers[kAx]));
  } else {
    registers[kAx] = (registers[kAx] & ~greg_t{0xFF}) | G_ports->In(instruction.port);
  }
  registers[kIp] += instruction.length;
  return true;
}

void OnFault(int, siginfo_t* info, void* context) {
  // A port instruction without permission is a general protection fault, which the kernel
  // reports as SI_KERNEL; a bad memory access has a code of its own and is not ours.
  auto* registers = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
  if (info->si_code == SI_KERNEL && ServePortInstruction(registers)) return;
  // Returning re-runs the faulting instruction under the handler that was there before.
  sigaction(SIGSEGV, &G_previous, nullptr);
}

}  // namespace

void TrapPortInstructions(PortHandler& ports) {
  G_ports = &ports;
  struct sigaction action {};
  action.sa_sigaction = OnFault;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, &G_previous);
}

bool RenouncePortRights() {
  // Giving rights up needs no privilege; a kernel without port rights answers ENOSYS,
  // and then there was nothing to give up.
  syscall(SYS_ioperm, 0UL, 0x10000UL, 0);
  syscall(SYS_iopl, 0);
  // Nor can this process, or a program it starts, take them back: without CAP_SYS_RAWIO
  // the kernel refuses ioperm and iopl.
  return sim::DropCapability(CAP_SYS_RAWIO);
}

}  // namespace fuzz
