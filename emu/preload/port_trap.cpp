// Catches the process's port instructions. Without port rights an `in` or `out` raises a
// general protection fault, which the kernel delivers as SIGSEGV with si_code SI_KERNEL; the
// handler serves the instruction from the emulated registers and steps over it. Everything
// here is async-signal-safe: it only computes, reads the clock, and may call write(2) and
// futex(2).
#include <signal.h>
#include <ucontext.h>

#include <cstdint>

#include "attachment.h"
#include "port_instruction.h"

namespace panelemu {
namespace {

using protocol::RecordKind;

// "SIGSEGV at 0x...: <why>", built without printf.
void ComplainAt(greg_t ip, const char* why) {
  char text[160] = "SIGSEGV at 0x";
  char* p = text + sizeof "SIGSEGV at 0x" - 1;
  auto value = static_cast<std::uintptr_t>(ip);
  for (int shift = static_cast<int>(sizeof value * 8) - 4; shift >= 0; shift -= 4) {
    *p++ = "0123456789abcdef"[(value >> shift) & 0xF];
  }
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
  greg_t* regs = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
  if (info->si_code != SI_KERNEL) {
    return GiveUp(regs[kIp], "not a protection fault, so not a port instruction");
  }
  PortInstruction instruction{};
  const auto* code = reinterpret_cast<const std::uint8_t*>(regs[kIp]);
  if (!DecodePortInstruction(code, static_cast<std::uint16_t>(regs[kDx]), instruction)) {
    return GiveUp(regs[kIp], "not a byte-wide in or out through al; not emulated");
  }
  panel::PortSpace& ports = *G_attachment.ports;
  if (instruction.isOut) {
    auto value = static_cast<std::uint8_t>(regs[kAx]);
    Send(RecordKind::kOut, instruction.port, value);
    ports.Write(instruction.port, value);
  } else {
    std::uint8_t value = ports.Read(instruction.port);
    Send(RecordKind::kIn, instruction.port, value);
    regs[kAx] = static_cast<greg_t>(
        (static_cast<std::uintptr_t>(regs[kAx]) & ~std::uintptr_t{0xFF}) | value);
  }
  regs[kIp] += instruction.length;
}

}  // namespace

void InstallPortTrap() {
  struct sigaction trap {};
  trap.sa_sigaction = OnSegv;
  trap.sa_flags = SA_SIGINFO;
  sigemptyset(&trap.sa_mask);
  sigaction(SIGSEGV, &trap, nullptr);
}

}  // namespace panelemu
