// The port instructions the trap serves, as they stand in the code: the byte-wide `in` and
// `out`, through dx or with an 8-bit port number, and the registers they use.
#pragma once

#include <ucontext.h>

#include <cstdint>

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

}  // namespace panelemu
