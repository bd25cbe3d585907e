// Faults guarded against: the HD44780 model, which every view and every test of lcdtext take
// for the panel, doing what the datasheet does not say: an instruction executed wrongly, or
// executed where the controller ignores it; the address counter or the display shift moved
// wrongly; a wrong busy time; a byte latched on the wrong edge of E. A failure shows as display
// RAM, flags, a busy flag or latched bytes other than the datasheet's, or as a hardware error
// where the datasheet has none (or none where it has one). The cases drive the port as a
// driver does.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "display.h"
#include "geometry.h"
#include "hex.h"
#include "panel_fixture.h"

namespace {

using panel::Hex;
using paneltest::PanelTest;

constexpr std::uint8_t kTwoLines8Bit = 0x38, kOneLine8Bit = 0x30;
constexpr std::uint8_t kDisplayOn = 0x0C;
constexpr std::uint8_t kClear = 0x01, kHome = 0x02;
constexpr std::uint8_t kSetDdram = 0x80, kSetCgram = 0x40;

// The visible text of a row, with '.' for a dark cell.
std::string Shown(const panel::Controller& lcd, int row) {
  std::string text;
  for (const auto& cell : panel::ShownRow(lcd, row))
    text += cell ? static_cast<char>(*cell) : '.';
  return text;
}

TEST_F(PanelTest, PowerOnStateIsThatOfTheInternalReset) {
  const auto& f = lcd().flags();
  EXPECT_TRUE(f.DL);
  EXPECT_FALSE(f.N);
  EXPECT_FALSE(f.F);
  EXPECT_FALSE(f.D);
  EXPECT_FALSE(f.C);
  EXPECT_FALSE(f.B);
  EXPECT_TRUE(f.ID);
  EXPECT_FALSE(f.S);
  EXPECT_EQ(lcd().AC(), 0);
  EXPECT_EQ(lcd().DisplayShift(), 0);
  for (unsigned address = 0; address < 0x50; ++address) {
    ASSERT_EQ(lcd().Ddram(static_cast<std::uint8_t>(address)), 0x20) << Hex(address);
  }
  EXPECT_EQ(Shown(lcd(), 0), std::string(20, '.'));  // display off
  EXPECT_TRUE(recorder_.latched.empty());
}

// A write moves the address counter along its run; the byte lands where the counter was.
TEST_F(PanelTest, AddressCounterRunsThroughBothMaps) {
  struct Case {
    bool twoLines;
    bool increment;
    std::uint8_t from, to;
  };
  const Case cases[] = {
      {true, true, 0x00, 0x01},   {true, true, 0x13, 0x14},   {true, true, 0x27, 0x40},
      {true, true, 0x67, 0x00},   {true, false, 0x40, 0x27},  {true, false, 0x00, 0x67},
      {true, false, 0x41, 0x40},  {false, true, 0x27, 0x28},  {false, true, 0x4F, 0x00},
      {false, false, 0x00, 0x4F}, {false, false, 0x40, 0x3F},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.twoLines ? "two lines " : "one line ")
                                    << (c.increment ? "increment " : "decrement ") << Hex(c.from));
    PowerOn();  // the line count is set once, at the head of the program
    Instruction(c.twoLines ? kTwoLines8Bit : kOneLine8Bit);
    Instruction(c.increment ? 0x06 : 0x04);
    Instruction(static_cast<std::uint8_t>(kSetDdram | c.from));
    Data('x');
    EXPECT_EQ(Hex(lcd().AC()), Hex(c.to));
    EXPECT_EQ(lcd().Ddram(c.from), 'x');
    EXPECT_TRUE(recorder_.errors.empty());
  }
}

TEST_F(PanelTest, TwoLineRowsStartAt0x00And0x40) {
  Instruction(kTwoLines8Bit);
  Instruction(kDisplayOn);
  Instruction(kSetDdram | 0x00);
  Text("top row is twenty ch");
  Instruction(kSetDdram | 0x40);
  Text("bottom");
  EXPECT_EQ(Shown(lcd(), 0), "top row is twenty ch");
  EXPECT_EQ(Shown(lcd(), 1), "bottom              ");
}

TEST_F(PanelTest, OneLineModeShowsTheFirstRowOnly) {
  Instruction(kOneLine8Bit);
  Instruction(kDisplayOn);
  Text("abc");
  EXPECT_EQ(Shown(lcd(), 0), "abc                 ");
  EXPECT_EQ(Shown(lcd(), 1), std::string(20, '.'));
}

TEST_F(PanelTest, ClearFillsSpacesAndResetsAddressShiftAndDirection) {
  Instruction(kTwoLines8Bit);
  Instruction(0x05);  // decrement, shift on write
  Instruction(kSetDdram | 0x45);
  Text("ab");
  ASSERT_NE(lcd().DisplayShift(), 0);
  Instruction(kClear);
  for (unsigned address : {0x00u, 0x27u, 0x44u, 0x45u}) {
    EXPECT_EQ(lcd().Ddram(static_cast<std::uint8_t>(address)), 0x20) << Hex(address);
  }
  EXPECT_EQ(lcd().AC(), 0);
  EXPECT_FALSE(lcd().AddressesCgram());
  EXPECT_EQ(lcd().DisplayShift(), 0);
  EXPECT_TRUE(lcd().flags().ID);
  EXPECT_TRUE(lcd().flags().S);  // clear leaves S alone
}

TEST_F(PanelTest, HomeResetsAddressAndShiftButKeepsText) {
  Instruction(kTwoLines8Bit);
  Instruction(kSetDdram | 0x10);
  Text("kept");
  Instruction(0x18);  // display shift left
  Instruction(0x03);  // return home; the low bit is ignored
  EXPECT_EQ(lcd().AC(), 0);
  EXPECT_EQ(lcd().DisplayShift(), 0);
  EXPECT_EQ(lcd().Ddram(0x10), 'k');
  EXPECT_EQ(lcd().Ddram(0x13), 't');
  ASSERT_EQ(recorder_.latched.size(), 8u);
  EXPECT_EQ(recorder_.latched.back().byte, 0x03);
}

TEST_F(PanelTest, EntryModeShiftMovesTheVisibleWindowOnEveryWrite) {
  struct Case {
    std::uint8_t entryMode;
    int writes;
    std::string top;  // row 1 after the writes; DDRAM holds letters from 0x00
  };
  // Line 1 is pre-filled with 'a'.. at 0x00-0x27, so the window shows where it starts.
  const Case cases[] = {
      {0x06, 3, "abcdefghijklmnopqrst"},  // increment, no shift
      {0x07, 3, "defghijklmnopqrstuvw"},  // increment: shifts left
      {0x05, 1, "Nabcdefghijklmnopqrs"},  // decrement: shifts right; 0x27 comes first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Hex(c.entryMode));
    Instruction(kTwoLines8Bit);
    Instruction(kClear);
    Instruction(kDisplayOn);
    for (int i = 0; i < 40; ++i)
      Data(static_cast<std::uint8_t>(i < 26 ? 'a' + i : 'A' + i - 26));
    Instruction(kSetDdram | 0x40);
    Instruction(c.entryMode);
    for (int i = 0; i < c.writes; ++i)
      Data('#');
    EXPECT_EQ(Shown(lcd(), 0), c.top);
  }
}

TEST_F(PanelTest, VisibleAddressesFollowTheDisplayShift) {
  struct Case {
    int shift;
    int row, column;
    std::uint8_t address;
  };
  const Case cases[] = {
      {0, 0, 0, 0x00},   {0, 0, 19, 0x13},  {0, 1, 0, 0x40},  {0, 1, 19, 0x53},
      {1, 0, 0, 0x01},   {-1, 0, 0, 0x27},  {-1, 0, 1, 0x00}, {-1, 1, 0, 0x67},
      {21, 0, 19, 0x00}, {21, 1, 18, 0x67}, {79, 0, 0, 0x27}, {39, 1, 1, 0x40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "shift " << c.shift << " row " << c.row << " column " << c.column);
    EXPECT_EQ(Hex(*panel::VisibleAddress(c.row, c.column, c.shift, true)), Hex(c.address));
  }
  EXPECT_EQ(Hex(*panel::VisibleAddress(0, 19, 70, false)), Hex(0x09));  // one line: 80 long
}

TEST_F(PanelTest, CursorOrDisplayShiftInstruction) {
  struct Case {
    std::uint8_t instruction;
    std::uint8_t AC;
    int shift;
  };
  // From AC 0x40, no display shift, in two-line mode.
  const Case cases[] = {
      {0x10, 0x27, 0},   // cursor left: runs back to line 1
      {0x14, 0x41, 0},   // cursor right
      {0x18, 0x40, 1},   // display left
      {0x1C, 0x40, 79},  // display right, i.e. -1
      {0x1F, 0x40, 79},  // low bits ignored
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Hex(c.instruction));
    Instruction(kTwoLines8Bit);
    Instruction(kClear);
    Instruction(kSetDdram | 0x40);
    Instruction(c.instruction);
    EXPECT_EQ(Hex(lcd().AC()), Hex(c.AC));
    EXPECT_EQ(lcd().DisplayShift(), c.shift);
  }
}

TEST_F(PanelTest, CgramWritesGoToCgramWithoutShiftingAndWrap) {
  Instruction(kTwoLines8Bit);
  Instruction(0x07);  // increment with display shift: not for CGRAM
  Instruction(kSetCgram | 0x08);
  Data(0x1F);
  Data(0x11);
  EXPECT_EQ(lcd().Cgram(0x08), 0x1F);
  EXPECT_EQ(lcd().Cgram(0x09), 0x11);
  EXPECT_EQ(lcd().AC(), 0x0A);
  EXPECT_TRUE(lcd().AddressesCgram());
  EXPECT_EQ(lcd().DisplayShift(), 0);
  EXPECT_EQ(lcd().Ddram(0x08), 0x20);
  Instruction(kSetCgram | 0x3F);
  Data(0x0E);
  EXPECT_EQ(lcd().Cgram(0x3F), 0x0E);
  EXPECT_EQ(lcd().AC(), 0x00);
  Instruction(kSetDdram | 0x05);  // back to display RAM
  Data('z');
  EXPECT_EQ(lcd().Ddram(0x05), 'z');
  EXPECT_FALSE(lcd().AddressesCgram());
}

// Codes 0x00-0x0F show CGRAM: character n at addresses 8n to 8n+7, a row each, the leftmost
// dot in bit 4; bits 5-7 are kept but show nothing.
TEST_F(PanelTest, CgramCodesShowTheCgramCharacterAsItIsNow) {
  const panel::Glyph checkerboard = {0x15, 0x0A, 0x15, 0x0A, 0x15, 0x0A, 0x15, 0x0A};
  for (std::uint8_t code : std::to_array<std::uint8_t>({0x00, 0x07, 0x08, 0x0F})) {
    EXPECT_EQ(panel::CellGlyph(lcd(), panel::Rom::kA00, code), checkerboard) << Hex(code);
  }
  const panel::Glyph bell = {0x04, 0x0E, 0x0E, 0x0E, 0x1F, 0x00, 0x04, 0x00};
  Instruction(kTwoLines8Bit);
  Instruction(kSetCgram | 0x08);  // character 1
  for (std::uint8_t row : bell)
    Data(static_cast<std::uint8_t>(row | 0xE0));
  for (panel::Rom rom : {panel::Rom::kA00, panel::Rom::kA02}) {
    EXPECT_EQ(panel::CellGlyph(lcd(), rom, 0x01), bell);
    EXPECT_EQ(panel::CellGlyph(lcd(), rom, 0x09), bell);
    EXPECT_EQ(panel::CellGlyph(lcd(), rom, 0x00), checkerboard);
    EXPECT_EQ(panel::CellGlyph(lcd(), rom, 0x10), panel::RomGlyph(rom, 0x10));
    EXPECT_EQ(panel::CellGlyph(lcd(), rom, 0xE4), panel::RomGlyph(rom, 0xE4));
  }
  EXPECT_EQ(lcd().Cgram(0x08), 0xE4);  // CGRAM keeps the whole byte
}

TEST_F(PanelTest, ShownTextUsesTheChosenRomsLookAlikes) {
  Instruction(kTwoLines8Bit);
  Instruction(kDisplayOn);
  Text("\\~\xB0\x01");
  EXPECT_EQ(panel::ShownText(lcd(), 0), "\u00A5\u2192\uFF70\u2591" + std::string(16, ' '));
  EXPECT_EQ(panel::ShownText(lcd(), 0, panel::Rom::kA02), "\\~\u00B0\u2591" + std::string(16, ' '));
}

TEST_F(PanelTest, DisplayControlAndFunctionSetFlags) {
  Instruction(0x34);  // 8-bit, one line, 5x10
  EXPECT_TRUE(lcd().flags().DL);
  EXPECT_FALSE(lcd().flags().N);
  EXPECT_TRUE(lcd().flags().F);
  Instruction(0x0F);
  EXPECT_TRUE(lcd().flags().D && lcd().flags().C && lcd().flags().B);
  Instruction(0x0A);
  EXPECT_FALSE(lcd().flags().D);
  EXPECT_TRUE(lcd().flags().C);
  EXPECT_FALSE(lcd().flags().B);
}

// At the head of a program every function set is executed (the usual 0x30, 0x30, 0x30,
// then the real one). After any other instruction or a data read, only one that changes DL
// is; one that keeps DL changes nothing, N and F included. Reading the busy flag is no
// instruction.
TEST_F(PanelTest, FunctionSetKeepingDlAfterOtherInstructionsIsNotExecuted) {
  enum Step { kBusyFlagRead, kDataRead };
  struct Case {
    const char* what;
    std::vector<int> steps;  // instruction bytes, or the reads above
    bool DL, N, F;
  };
  const Case cases[] = {
      {"head of the program", {0x30, 0x30, 0x30, 0x38}, true, true, false},
      {"after a busy flag read", {0x30, kBusyFlagRead, 0x38}, true, true, false},
      {"after display control", {0x38, 0x0C, 0x30}, true, true, false},
      {"after clear, 5x10 asked", {0x30, 0x01, 0x34}, true, false, false},
      {"after a data write", {0x38, 0x100 | 'x', 0x30}, true, true, false},
      {"after a data read", {0x38, kDataRead, 0x30}, true, true, false},
      {"after entry mode set, DL changes", {0x38, 0x06, 0x24}, false, false, true},
      {"4-bit at the head", {0x30, 0x20, 0x28}, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PowerOn();
    for (int step : c.steps) {
      if (step == kBusyFlagRead) {
        ReadBusyFlagAndAddress();
      } else if (step == kDataRead) {
        ReadData();
      } else if (!lcd().flags().DL) {
        Instruction(static_cast<std::uint8_t>(step & 0xF0));  // both halves
        Instruction(static_cast<std::uint8_t>(step << 4));
      } else {
        Write(step > 0xFF, static_cast<std::uint8_t>(step));
      }
    }
    EXPECT_EQ(lcd().flags().DL, c.DL);
    EXPECT_EQ(lcd().flags().N, c.N);
    EXPECT_EQ(lcd().flags().F, c.F);
    EXPECT_TRUE(recorder_.errors.empty()) << recorder_.errors[0];
  }
}

// The next write is refused until the previous instruction's execution time has passed.
TEST_F(PanelTest, BusyTimePerInstruction) {
  struct Case {
    bool RS;
    std::uint8_t byte;
    panel::Micros busy;
  };
  const Case cases[] = {
      {false, 0x01, 1520}, {false, 0x02, 1520}, {false, 0x06, 37},
      {false, 0x0C, 37},   {false, 0x14, 37},   {false, 0x38, 37},
      {false, 0x48, 37},   {false, 0xC0, 37},   {true, 0x41, 37},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.RS ? "data " : "instruction ") << Hex(c.byte));
    recorder_.errors.clear();
    t_ += 10000;
    Write(c.RS, c.byte);
    panel::Micros latchedAt = t_ - kCycle;
    t_ = latchedAt + c.busy - 1;
    Write(false, 0x06);  // one microsecond early
    ASSERT_EQ(recorder_.errors.size(), 1u);
    EXPECT_NE(recorder_.errors[0].find("busy"), std::string::npos) << recorder_.errors[0];
    t_ = latchedAt + c.busy;
    Write(false, 0x06);  // just in time
    EXPECT_EQ(recorder_.errors.size(), 1u);
  }
}

// With the port's data lines turned to inputs, R/W high reads: RS low the busy flag (DB7) and
// the address counter, at any time, changing nothing.
TEST_F(PanelTest, BusyFlagAndAddressCounterRead) {
  Instruction(kTwoLines8Bit);
  EXPECT_EQ(ReadBusyFlagAndAddress(), 0x00);
  Instruction(kSetDdram | 0x45);
  EXPECT_EQ(ReadBusyFlagAndAddress(), 0x45);
  Instruction(kSetCgram | 0x3F);
  EXPECT_EQ(ReadBusyFlagAndAddress(), 0x3F);
  EXPECT_EQ(ReadBusyFlagAndAddress(), 0x3F);  // a read moves nothing
  Instruction(kHome);
  panel::Micros homeAt = t_ - kCycle;
  t_ = homeAt + 100;
  EXPECT_EQ(Hex(*ReadBusyFlagAndAddress()), "0x80");  // busy, AC already 0
  t_ = homeAt + 1520;
  EXPECT_EQ(Hex(*ReadBusyFlagAndAddress()), "0x00");
  EXPECT_EQ(recorder_.latched.size(), 4u);
  EXPECT_TRUE(recorder_.errors.empty()) << recorder_.errors[0];
}

// RS high reads the byte at the counter, from whichever RAM was addressed last, and then
// moves the counter as the entry mode says, without shifting the display.
TEST_F(PanelTest, DataReadGivesTheByteAtTheCounterThenMovesIt) {
  Instruction(kTwoLines8Bit);
  Text("AB");
  Instruction(kSetCgram | 0x08);
  Data(0x1F);
  Instruction(kSetDdram | 0x00);
  EXPECT_EQ(ReadData(), 'A');
  EXPECT_EQ(lcd().AC(), 0x01);
  EXPECT_EQ(ReadData(), 'B');
  EXPECT_EQ(lcd().AC(), 0x02);
  Instruction(0x05);  // decrement, shift on DDRAM writes: not on reads
  EXPECT_EQ(ReadData(), ' ');
  EXPECT_EQ(lcd().AC(), 0x01);
  EXPECT_EQ(lcd().DisplayShift(), 0);
  Instruction(kSetDdram | 0x40);
  ReadData();
  EXPECT_EQ(Hex(lcd().AC()), "0x27");  // two-line mode's run, backwards

  Instruction(kSetCgram | 0x08);
  EXPECT_EQ(Hex(*ReadData()), "0x1F");
  EXPECT_EQ(Hex(lcd().AC()), "0x07");
  EXPECT_TRUE(lcd().AddressesCgram());
  Instruction(0x06);  // increment
  Instruction(kSetCgram | 0x3F);
  EXPECT_EQ(ReadData(), panel::Controller::CgramAtPowerOn(0x3F));
  EXPECT_EQ(Hex(lcd().AC()), "0x00");        // CGRAM's 64 bytes wrap
  EXPECT_EQ(recorder_.latched.size(), 11u);  // reads latch nothing
  EXPECT_TRUE(recorder_.errors.empty()) << recorder_.errors[0];
}

TEST_F(PanelTest, CgramWritesMoveTheCounterAsTheEntryModeSays) {
  Instruction(kTwoLines8Bit);
  Instruction(0x04);  // decrement
  Instruction(kSetCgram | 0x01);
  Data(0x11);
  Data(0x12);
  Data(0x13);
  EXPECT_EQ(lcd().Cgram(0x01), 0x11);
  EXPECT_EQ(lcd().Cgram(0x00), 0x12);
  EXPECT_EQ(lcd().Cgram(0x3F), 0x13);
  EXPECT_EQ(Hex(lcd().AC()), "0x3E");
}

// A data read is an operation: refused while the controller is busy, and busy itself.
TEST_F(PanelTest, DataReadWhileBusyIsRefusedAndAReadKeepsTheControllerBusy) {
  Instruction(kTwoLines8Bit);
  Text("x");
  Instruction(kSetDdram | 0x00);
  panel::Micros setAt = t_ - kCycle;
  t_ = setAt + 36;
  ReadData();
  ASSERT_EQ(recorder_.errors.size(), 1u);
  EXPECT_NE(recorder_.errors[0].find("data read while the controller was busy with set DDRAM"),
            std::string::npos)
      << recorder_.errors[0];
  EXPECT_EQ(lcd().AC(), 0x00);
  t_ = setAt + 37;
  panel::Micros readAt = t_;
  ReadData();
  EXPECT_EQ(lcd().AC(), 0x01);
  t_ = readAt + 36;
  Data('y');
  ASSERT_EQ(recorder_.errors.size(), 2u);
  EXPECT_NE(recorder_.errors[1].find("busy with read data"), std::string::npos)
      << recorder_.errors[1];
}

TEST_F(PanelTest, FourBitReadsGiveTheHighHalfThenTheLowHalfOnDb4ToDb7) {
  Instruction(0x28);  // 4-bit, two lines
  Instruction(kSetDdram);
  Instruction(0x00);
  Data(0x40);
  Data(0x10);  // 'A'
  Instruction(kSetDdram);
  Instruction(0x00);
  EXPECT_EQ(Hex(*ReadData()), "0x40");
  EXPECT_EQ(lcd().AC(), 0x00);  // the read ends with its second half
  EXPECT_EQ(Hex(*ReadData()), "0x10");
  EXPECT_EQ(lcd().AC(), 0x01);
  EXPECT_EQ(Hex(*ReadBusyFlagAndAddress()), "0x00");
  EXPECT_EQ(Hex(*ReadBusyFlagAndAddress()), "0x10");
  Data(0x40);
  Data(0x20);  // 'B' after the reads: the halves stay in step
  EXPECT_EQ(lcd().Ddram(0x01), 'B');
  EXPECT_TRUE(recorder_.errors.empty()) << recorder_.errors[0];
}

// With the port's data lines driven (control bit 5 clear, as on a port that cannot turn them
// around), both sides drive them while E is high: the panel objects, and the read still
// happens, so a data read moves the counter.
TEST_F(PanelTest, ReadWhileThePortDrivesTheDataLinesIsAHardwareErrorThatStillReads) {
  struct Case {
    const char* what;
    std::uint8_t eHigh, eLow;
    std::uint8_t AC;
  };
  const Case cases[] = {
      {"busy flag and address", 0x05, 0x01, 0x05},
      {"data", 0x04, 0x00, 0x06},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PowerOn();
    Instruction(kTwoLines8Bit);
    Instruction(kSetDdram | 0x05);
    machine().Out(t_, kData, 'r');
    machine().Out(t_, kControl, c.eHigh);
    EXPECT_TRUE(lcd().DrivenData(t_).has_value());
    machine().Out(t_ + 1, kControl, c.eLow);
    ASSERT_EQ(recorder_.errors.size(), 1u);
    EXPECT_NE(recorder_.errors[0].find("read cycle: R/W was high"), std::string::npos)
        << recorder_.errors[0];
    EXPECT_NE(recorder_.errors[0].find("control bit 5 clear"), std::string::npos);
    EXPECT_EQ(recorder_.latched.size(), 2u);
    EXPECT_EQ(Hex(lcd().AC()), Hex(c.AC));
  }
}

// After power-on the internal reset keeps the controller busy for 10 ms: writes before then
// are refused, the busy flag reads 1.
TEST_F(PanelTest, BusyWithTheInternalResetFor10MsAfterPowerOn) {
  t_ = 0;
  EXPECT_EQ(Hex(*ReadBusyFlagAndAddress()), "0x80");
  t_ = 5000;
  Instruction(kTwoLines8Bit);
  t_ = 9999;
  Instruction(kTwoLines8Bit);
  ASSERT_EQ(recorder_.errors.size(), 2u);
  EXPECT_EQ(recorder_.errors[1],
            "9999: write while the controller was busy with the internal reset after power-on "
            "until 10000 us");
  EXPECT_TRUE(recorder_.latched.empty());
  EXPECT_FALSE(lcd().flags().N);
  t_ = 10000;
  EXPECT_EQ(Hex(*ReadBusyFlagAndAddress()), "0x00");
  Instruction(kTwoLines8Bit);
  EXPECT_EQ(recorder_.latched.size(), 1u);
  EXPECT_TRUE(lcd().flags().N);
}

TEST_F(PanelTest, DdramAddressOutsideTheMapIsAHardwareError) {
  struct Case {
    bool twoLines;
    std::uint8_t address;
    bool valid;
  };
  const Case cases[] = {
      {true, 0x27, true},  {true, 0x28, false}, {true, 0x3F, false},
      {true, 0x40, true},  {true, 0x67, true},  {true, 0x68, false},
      {true, 0x7F, false}, {false, 0x4F, true}, {false, 0x50, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.twoLines ? "two lines " : "one line ") << Hex(c.address));
    PowerOn();
    Instruction(c.twoLines ? kTwoLines8Bit : kOneLine8Bit);
    Instruction(static_cast<std::uint8_t>(kSetDdram | c.address));
    Data('x');  // lands somewhere in display RAM, never outside it
    EXPECT_EQ(recorder_.errors.size(), c.valid ? 0u : 1u);
  }
}

TEST_F(PanelTest, LatchesOnTheFallingEdgeOfEOnly) {
  machine().Out(t_ + 100, kData, 0x38);
  machine().Out(t_ + 200, kControl, kInstructionEHigh);  // rising edge: nothing yet
  EXPECT_TRUE(recorder_.latched.empty());
  machine().Out(t_ + 300, kData, 0x0C);  // the data lines may change while E is high
  machine().Out(t_ + 400, kControl, kInstructionEHigh);  // no change of E
  EXPECT_TRUE(recorder_.latched.empty());
  machine().Out(t_ + 500, kControl, kELow);
  machine().Out(t_ + 600, kControl, kELow);  // E stays low: no second latch
  ASSERT_EQ(recorder_.latched.size(), 1u);
  EXPECT_EQ(recorder_.latched[0].t, t_ + 500);
  EXPECT_FALSE(recorder_.latched[0].RS);
  EXPECT_EQ(Hex(recorder_.latched[0].byte), "0x0C");
}

TEST_F(PanelTest, RegisterSelectIsSampledAsSetUpBeforeTheEdge) {
  machine().Out(t_, kData, 'Q');
  machine().Out(t_, kControl, kDataEHigh);
  machine().Out(t_ + 10, kControl, 0x03);  // lowers E and sets bit 0 (RS low) in one write
  ASSERT_EQ(recorder_.latched.size(), 1u);
  EXPECT_TRUE(recorder_.latched[0].RS);
}

TEST_F(PanelTest, PowerOnWithEHighLatchesWhenEFirstFalls) {
  panel::Machine machine(0xC6);  // E high and R/W low from the start, RS high
  paneltest::Recorder recorder;
  machine.AddListener(recorder);
  machine.Ioperm(0, kData, 3, true, true);
  machine.Out(panel::Controller::kResetTime + 5, kControl, 0xC3);
  ASSERT_EQ(recorder.latched.size(), 1u);
  EXPECT_TRUE(recorder.latched[0].RS);  // bit 0 clear at power-on: RS high
}

TEST_F(PanelTest, FourBitInterfaceTakesHighThenLowHalf) {
  Instruction(0x28);  // 4-bit, two lines: from now on two transfers per byte
  Instruction(0x00);
  Instruction(0xC0);  // 0x0C: display on
  Data(0x40);
  Data(0x10);  // 0x41
  ASSERT_EQ(recorder_.latched.size(), 3u);
  EXPECT_EQ(Hex(recorder_.latched[1].byte), "0x0C");
  EXPECT_EQ(Hex(recorder_.latched[2].byte), "0x41");
  EXPECT_EQ(Shown(lcd(), 0).substr(0, 2), "A ");
}

}  // namespace
