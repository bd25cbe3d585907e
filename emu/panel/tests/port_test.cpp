// The parallel port's registers and connector, and how the panel is wired to it.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "machine.h"
#include "panel_fixture.h"
#include "parallel_port.h"
#include "wiring.h"

namespace {

using panel::ConnectorPins;
using panel::ParallelPort;

// Bits 0, 1 and 3 reach pins 1, 14 and 17 inverted, while bit 2 reaches pin 16 as it is. So 0x04
// puts all four pins high and 0x0F leaves just pin 16 high. 0xF0 gives the same pins as 0x00,
// since the upper four bits drive none of them.
TEST(ParallelPortTest, ControlBitsReachTheirPinsWithTheConnectorsPolarity) {
  struct Case {
    std::uint8_t control;
    bool pin1, pin14, pin16, pin17;
  };
  const Case cases[] = {
      {0x00, true, true, false, true},   {0x01, false, true, false, true},
      {0x02, true, false, false, true},  {0x04, true, true, true, true},
      {0x08, true, true, false, false},  {0xF0, true, true, false, true},
      {0x0F, false, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "control 0x" << std::hex << int{c.control});
    ParallelPort port(0x00);
    port.Write(ParallelPort::kControlOffset, c.control);
    ConnectorPins pins = port.Pins();
    EXPECT_EQ(pins.pin1, c.pin1);
    EXPECT_EQ(pins.pin14, c.pin14);
    EXPECT_EQ(pins.pin16, c.pin16);
    EXPECT_EQ(pins.pin17, c.pin17);
  }
}

TEST(ParallelPortTest, DataRegisterDrivesPins2To9AndReadsBack) {
  ParallelPort port(0xC0);
  port.Write(ParallelPort::kDataOffset, 0xA5);
  EXPECT_EQ(port.Pins().data, 0xA5);
  EXPECT_EQ(port.Read(ParallelPort::kDataOffset), 0xA5);
}

TEST(ParallelPortTest, ControlReadsBackPowerOnValueThenLastWrite) {
  // The values have bits set above the four that drive pins, so a register that masked them off on
  // power-on or on a write would fail here.
  for (std::uint8_t powerOn : std::to_array<std::uint8_t>({0xC0, 0x00, 0xF8, 0x2B})) {
    SCOPED_TRACE(int{powerOn});
    ParallelPort port(powerOn);
    EXPECT_EQ(port.Read(ParallelPort::kControlOffset), powerOn);
    port.Write(ParallelPort::kControlOffset, 0x5E);
    EXPECT_EQ(port.Read(ParallelPort::kControlOffset), 0x5E);
  }
}

// The written 0x00 differs from the idle 0x7F in seven bits, so a port that stored the write would
// show it in the read.
TEST(ParallelPortTest, StatusReadsIdleLinesAndIgnoresWrites) {
  ParallelPort port(0xC0);
  port.Write(ParallelPort::kStatusOffset, 0x00);
  EXPECT_EQ(port.Read(ParallelPort::kStatusOffset), 0x7F);
}

TEST(WiringTest, StrobeAutofeedAndInitPinsBecomeRsRwAndE) {
  struct Case {
    std::uint8_t control;
    bool RS, RW, E;
  };
  const Case cases[] = {
      {0x07, false, false, true},  // instruction write, E high
      {0x06, true, false, true},   // data write, E high
      {0x03, false, false, false}, {0x04, true, true, true}, {0xC0, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.control});
    // The control value comes in through the constructor, so this also checks that the power-on
    // value drives the pins before any control write. For 0x03, the two set bits pull RS and R/W
    // low and the clear bit 2 keeps E low.
    ParallelPort port(c.control);
    port.Write(ParallelPort::kDataOffset, 0x3C);
    panel::BusLines lines = panel::Wire(port.Pins());
    EXPECT_EQ(lines.RS, c.RS);
    EXPECT_EQ(lines.RW, c.RW);
    EXPECT_EQ(lines.E, c.E);
    EXPECT_EQ(lines.DB, 0x3C);
  }
}

// Unlike PanelTest, this grants no ports, so each test starts with none open. The listener is
// added in the constructor's body because recorder_ is declared after machine_ and is constructed
// later.
class MachinePermissionTest : public ::testing::Test {
 protected:
  MachinePermissionTest() : machine_(0xC0) { machine_.AddListener(recorder_); }
  panel::Machine machine_;
  paneltest::Recorder recorder_;
};

TEST_F(MachinePermissionTest, AccessOutsideGrantedRangesIsAHardwareError) {
  // The two grants overlap at 0x37A and add up to 0x378 to 0x37C, so the loop below raises no
  // error and 0x37D is the first port outside.
  machine_.Ioperm(0, 0x37A, 3, true, true);
  machine_.Ioperm(0, 0x378, 3, true, true);
  machine_.Ioperm(0, 0x3F8, 8, true, false);  // refused: grants nothing
  for (std::uint16_t port : std::to_array<std::uint16_t>({0x378, 0x379, 0x37A, 0x37B, 0x37C}))
    machine_.Out(1, port, 0);
  EXPECT_TRUE(recorder_.errors.empty());
  machine_.In(2, 0x37D, 0xFF);
  machine_.Out(3, 0x3F8, 0x41);
  // Takes back 0x378 alone, so the same write that passed at time 1 is an error at time 5.
  machine_.Ioperm(4, 0x378, 1, false, true);
  machine_.Out(5, 0x378, 0x41);
  ASSERT_EQ(recorder_.errors.size(), 3u);
  EXPECT_EQ(recorder_.errors[0], "2: in from port 0x37D outside the ranges that ioperm granted");
  EXPECT_EQ(recorder_.errors[1], "3: out to port 0x3F8 outside the ranges that ioperm granted");
  EXPECT_EQ(recorder_.errors[2], "5: out to port 0x378 outside the ranges that ioperm granted");
}

TEST_F(MachinePermissionTest, RefusedOutReachesNoPin) {
  // With no grant made, the data pins must keep 0x00 and not take 0x41.
  machine_.Out(1, 0x378, 0x41);
  EXPECT_EQ(machine_.ports().parallel().Pins().data, 0x00);
}

}  // namespace
