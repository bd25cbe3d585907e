// Serves this process's own port instructions from an emulated port space. Without port
// permission an x86 `in` or `out` raises a general protection fault, which the kernel
// delivers as SIGSEGV; the handler decodes the instruction, serves it and steps over it.
#pragma once

#include <cstdint>

namespace fuzz {

class PortHandler {
 public:
  virtual ~PortHandler() = default;
  virtual std::uint8_t In(std::uint16_t port) = 0;
  virtual void Out(std::uint16_t port, std::uint8_t value) = 0;
};

// From now on every `in al,dx`, `out dx,al`, `in al,imm8` and `out imm8,al` of this process
// goes to `ports`, which must outlive it. Any other fault goes to the SIGSEGV handler that
// was in place before, so that a real crash is still reported as one.
void TrapPortInstructions(PortHandler& ports);

// Makes sure that the port instructions fault: gives up whatever port rights this process
// may have inherited, so that nothing can ever reach a real port. False when it cannot be
// made sure that they are not taken back.
bool RenouncePortRights();

}  // namespace fuzz
