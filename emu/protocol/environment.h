// What lcdtext-sim tells the preloaded library: the environment it starts the program with,
// which the library reads before the program's main runs (numbers as number.h reads them).
#pragma once

namespace protocol {

inline constexpr char kEnvFd[] = "LCDTEXT_SIM_FD";                   // the pipe's write end
inline constexpr char kEnvRing[] = "LCDTEXT_SIM_RING";               // the ring's segment id
inline constexpr char kEnvClock[] = "LCDTEXT_SIM_CLOCK";             // real, virtual, or a speed N
inline constexpr char kEnvControl[] = "LCDTEXT_SIM_CONTROL";         // control register at power-on
inline constexpr char kEnvDenyIoperm[] = "LCDTEXT_SIM_DENY_IOPERM";  // 1: ioperm fails, EPERM
inline constexpr char kEnvRom[] = "LCDTEXT_SIM_ROM";                 // the panel's ROM: a00, a02

}  // namespace protocol
