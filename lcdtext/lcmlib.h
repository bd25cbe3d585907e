// Panel driver: an HD44780-type character module on the PC parallel port at 0x378.
// It only writes; every cycle waits a fixed time instead of reading the busy flag.
#pragma once

#include <cstdint>

// Bits of the instruction bytes, each already in its place: callers OR them in or pass 0.
constexpr uint8_t kEntryIncrement = 0x02;  // I/D: the address counter counts up
constexpr uint8_t kEntryShift = 0x01;      // S: the display moves on every write
constexpr uint8_t kDisplayOn = 0x04;       // D
constexpr uint8_t kCursorOn = 0x02;        // C
constexpr uint8_t kBlinkOn = 0x01;         // B
constexpr uint8_t kEightBitBus = 0x10;     // DL
constexpr uint8_t kTwoLines = 0x08;        // N
constexpr uint8_t kLargeFont = 0x04;       // F: 5x10 dots

// Requests port access (ending the process with status 1 if refused), then sends function
// set and display control. Safe to call again at any time.
void InitLcm(uint8_t dataLength, uint8_t lineCount, uint8_t font, uint8_t display, uint8_t cursor,
             uint8_t blink);

void LcmFuncSet(uint8_t dataLength, uint8_t lineCount, uint8_t font);
void LcmDispCtrl(uint8_t display, uint8_t cursor, uint8_t blink);
void EntryMode(uint8_t increment, uint8_t shift);
void ClearDisplay();
void ReturnHome();
void SetDdramAddr(uint8_t address);

// Writes the low 8 bits of character at the panel's current address.
void WriteLcmRam(int character);

// One instruction cycle for the byte already on the data register.
void GenPulse();
