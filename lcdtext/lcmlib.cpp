#include "lcmlib.h"

#include <sys/io.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr unsigned short kDataPort = 0x378;     // D0-D7 on pins 2-9
constexpr unsigned short kControlPort = 0x37A;  // base + 2
constexpr unsigned long kPortRangeLength = 3;   // from either base: 0x378-0x37A or 0x37A-0x37C

// Control register bits. Bits 0 and 1 are inverted at the connector, bit 2 is not.
constexpr uint8_t kRegisterSelect = 0x01;  // pin 1: set = RS low = instruction
constexpr uint8_t kWriteDirection = 0x02;  // pin 14: set = R/W low = write, in every cycle
constexpr uint8_t kEnable = 0x04;          // pin 16: set = E high; the panel latches as it falls

// The slowest instruction (clear) takes 1.52 ms; one fixed wait far above it serves all.
constexpr useconds_t kStrobeWait = 20000;

constexpr uint8_t kClearDisplay = 0x01;
constexpr uint8_t kReturnHome = 0x02;
constexpr uint8_t kEntryModeSet = 0x04;
constexpr uint8_t kDisplayControl = 0x08;
constexpr uint8_t kFunctionSet = 0x20;
constexpr uint8_t kSetDdramAddress = 0x80;

void RequestPortRange(unsigned long from) {
  if (ioperm(from, kPortRangeLength, 1) != 0) {
    perror("ioperm");
    exit(1);
  }
}

// Raises E with the given register select, waits, lowers E and waits: the panel takes the
// data byte on the falling edge.
void StrobeEnable(uint8_t control) {
  outb(control, kControlPort);
  usleep(kStrobeWait);
  control &= static_cast<uint8_t>(~kEnable);
  outb(control, kControlPort);
  usleep(kStrobeWait);
}

void WriteInstruction(uint8_t instruction) {
  outb(instruction, kDataPort);
  GenPulse();
}

}  // namespace

// Port access is asked for at every call, so at every line lcdtext reads, as two ranges of
// three ports: the control register's first (0x37A-0x37C), then the data register's
// (0x378-0x37A). They overlap at 0x37A, and a grant already held changes nothing, so the
// second call adds only 0x378 and 0x379 and a later line's calls add nothing. They stay as
// they are: they are the program's documented way of asking (lcdtext(8)), a refusal of the
// control range ends the program before the data range is asked for, and the suites check
// the calls, their ranges and their order, one by one.
void InitLcm(uint8_t dataLength, uint8_t lineCount, uint8_t font, uint8_t display, uint8_t cursor,
             uint8_t blink) {
  RequestPortRange(kControlPort);
  RequestPortRange(kDataPort);
  LcmFuncSet(dataLength, lineCount, font);
  LcmDispCtrl(display, cursor, blink);
}

void LcmFuncSet(uint8_t dataLength, uint8_t lineCount, uint8_t font) {
  WriteInstruction(static_cast<uint8_t>(kFunctionSet | dataLength | lineCount | font));
}

void LcmDispCtrl(uint8_t display, uint8_t cursor, uint8_t blink) {
  WriteInstruction(static_cast<uint8_t>(kDisplayControl | display | cursor | blink));
}

void EntryMode(uint8_t increment, uint8_t shift) {
  WriteInstruction(static_cast<uint8_t>(kEntryModeSet | increment | shift));
}

void ClearDisplay() { WriteInstruction(kClearDisplay); }

void ReturnHome() { WriteInstruction(kReturnHome); }

void SetDdramAddr(uint8_t address) {
  WriteInstruction(static_cast<uint8_t>(kSetDdramAddress | address));
}

void GenPulse() {
  uint8_t control = inb(kControlPort);
  StrobeEnable(static_cast<uint8_t>(control | kRegisterSelect | kWriteDirection | kEnable));
}

void WriteLcmRam(int character) {
  outb(static_cast<uint8_t>(character), kDataPort);
  uint8_t control = inb(kControlPort);
  control |= kRegisterSelect | kWriteDirection | kEnable;
  control &= static_cast<uint8_t>(~kRegisterSelect);  // RS high: a character
  StrobeEnable(control);
}
