// The core of a port trap, for the preloaded library's and for the feed fuzzer's, which serves
// lcdtext's instructions in the fuzzer's own process: without port rights an `in` or `out`
// raises a general protection fault, which the kernel delivers as SIGSEGV with si_code
// SI_KERNEL; the core decodes the instruction, has it answered, sets the registers as the
// instruction would have and steps over it. Each trap keeps only where the accesses go (its
// `Ports`) and what it does with a fault that is not one of them. Everything here is
// async-signal-safe.
#pragma once

#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>

#include "port_space.h"

namespace panelemu {

#if defined(__x86_64__)
constexpr int kIp = REG_RIP, kAx = REG_RAX, kDx = REG_RDX;
#elif defined(__i386__)
constexpr int kIp = REG_EIP, kAx = REG_EAX, kDx = REG_EDX;
#else
#error "port instructions exist on x86 only"
#endif

constexpr std::uint8_t kInDx = 0xEC;     // in al,dx
constexpr std::uint8_t kOutDx = 0xEE;    // out dx,al
constexpr std::uint8_t kInImm8 = 0xE4;   // in al,imm8
constexpr std::uint8_t kOutImm8 = 0xE6;  // out imm8,al

struct PortInstruction {
  bool isOut;
  std::uint16_t port;
  int length;
};

// Decodes the byte-wide forms only: a word or double-word access, a string instruction or a
// prefixed form is not something the parallel port's driver emits.
inline bool DecodePortInstruction(const std::uint8_t* code, std::uint16_t dx,
                                  PortInstruction& found) {
  switch (code[0]) {
    case kInDx:
      found = {false, dx, 1};
      return true;
    case kOutDx:
      found = {true, dx, 1};
      return true;
    case kInImm8:
      found = {false, code[1], 2};
      return true;
    case kOutImm8:
      found = {true, code[1], 2};
      return true;
    default:
      return false;
  }
}

enum class PortFault {
  kServed,              // a port instruction, answered and stepped over
  kNotProtectionFault,  // a bad memory access or the like: not a port instruction
  kNotPortInstruction,  // another instruction, or a port instruction of another form
};

// The instruction that faulted, as the fault's context holds it.
inline greg_t FaultingInstruction(void* context) {
  return static_cast<ucontext_t*>(context)->uc_mcontext.gregs[kIp];
}

// Serves the SIGSEGV handler's fault if a port instruction raised it: `ports.Out(port, value)`
// takes an `out`, `ports.In(port)` answers an `in` with the byte that goes to al (the rest of
// the register kept), and the instruction pointer moves past the instruction. Changes nothing
// for a fault that it does not serve.
template <typename Ports>
inline PortFault ServePortFault(const siginfo_t& info, void* context, Ports& ports) {
  if (info.si_code != SI_KERNEL) return PortFault::kNotProtectionFault;
  greg_t* registers = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
  PortInstruction instruction{};
  const auto* code = reinterpret_cast<const std::uint8_t*>(registers[kIp]);
  if (!DecodePortInstruction(code, static_cast<std::uint16_t>(registers[kDx]), instruction)) {
    return PortFault::kNotPortInstruction;
  }
  if (instruction.isOut) {
    ports.Out(instruction.port, static_cast<std::uint8_t>(registers[kAx]));
  } else {
    std::uint8_t value = ports.In(instruction.port);
    registers[kAx] = static_cast<greg_t>(
        (static_cast<std::uintptr_t>(registers[kAx]) & ~std::uintptr_t{0xFF}) | value);
  }
  registers[kIp] += instruction.length;
  return PortFault::kServed;
}

// Gives up whatever port rights the process holds, inherited across fork and exec or granted,
// so that every port instruction faults into the trap. It needs no privilege; a kernel without
// port rights answers ENOSYS, and then there was nothing to give up.
inline void GiveUpPortRights() {
  syscall(SYS_iopl, 0);
  syscall(SYS_ioperm, 0UL, static_cast<unsigned long>(panel::kPortCount), 0);
}

// Puts `handler` in place for SIGSEGV, handed the fault's details and its context; the
// handler that was there before goes to `*previous`, when asked for.
inline void TrapFaults(void (*handler)(int, siginfo_t*, void*),
                       struct sigaction* previous = nullptr) {
  struct sigaction trap {};
  trap.sa_sigaction = handler;
  trap.sa_flags = SA_SIGINFO;
  sigemptyset(&trap.sa_mask);
  sigaction(SIGSEGV, &trap, previous);
}

}  // namespace panelemu
