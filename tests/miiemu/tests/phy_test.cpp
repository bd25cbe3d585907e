// The emulated PHY is the witness the probe's tests rely on: its status register must latch
// as IEEE 802.3 Clause 22 says, or the probe's latched-link test proves nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "phy.h"
#include "state.h"
#include "temp_dir.h"

namespace miiemu {
namespace {

constexpr uint16_t kAbilities = 0x7809;  // 10/100 abilities, autonegotiation, extended registers

TEST(EmulatedPhy, StatusRegisterLatchesUntilRead) {
  struct Case {
    const char* what;
    std::function<void(Phy&)> history;  // after a reset with the link up
    uint16_t firstRead, secondRead;
  };
  const uint16_t up = kAbilities | kLinkStatus;
  const Case cases[] = {
      {"steady link", [](Phy&) {}, up, up},
      {"link failed and came back", [](Phy& p) { p.SetLink(false), p.SetLink(true); }, kAbilities,
       up},
      {"link failed", [](Phy& p) { p.SetLink(false); }, kAbilities, kAbilities},
      {"jabber came and went", [](Phy& p) { p.SetJabber(true), p.SetJabber(false); },
       up | kJabberDetect, up},
      {"jabber goes on", [](Phy& p) { p.SetJabber(true); }, up | kJabberDetect, up | kJabberDetect},
      {"remote fault came and went",
       [](Phy& p) { p.SetRemoteFault(true), p.SetRemoteFault(false); }, up | kRemoteFault, up},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Phy phy;
    phy.Reset(kStatusRegister, up);
    c.history(phy);
    EXPECT_EQ(phy.Read(kStatusRegister), c.firstRead);
    EXPECT_EQ(phy.Read(kStatusRegister), c.secondRead);
  }
}

TEST(EmulatedPhy, ReadingAnotherRegisterKeepsTheLatch) {
  Phy phy;
  phy.Reset(kStatusRegister, kAbilities | kLinkStatus);
  phy.SetLink(false);
  phy.SetLink(true);
  phy.Read(0);
  phy.Read(2);
  EXPECT_EQ(phy.Read(kStatusRegister), kAbilities);
}

TEST(EmulatedPhy, BusAnswersOnlyAtThePhysAddress) {
  Phy phy;
  phy.Reset(2, 0x0141);
  Bus bus(phy, 5);
  EXPECT_EQ(bus.Read(5, 2), 0x0141);
  EXPECT_EQ(bus.Read(4, 2), kNoPhy);
  EXPECT_EQ(bus.Read(5 + 32, 2), 0x0141) << "the address is 5 bits on the wire";
}

// The state file carries the PHY from one run of the probe to the next: a latch that one run
// did not release must still hold in the next, or two probes in a row show the wrong answers.
TEST(EmulatedPhy, StateFileKeepsRegistersConditionsAndLatches) {
  testsupport::TempDir folder;
  ASSERT_FALSE(folder.path().empty()) << "no folder for the state file";
  const std::string path = folder.path() + "/state";
  PhyState absent;
  std::string error;
  EXPECT_EQ(LoadPhyState(path, &absent, &error), StateFile::kAbsent);

  const std::vector<std::function<void(Phy&)>> histories = {
      [](Phy& p) { p.SetLink(false), p.SetLink(true); },
      [](Phy& p) { p.SetJabber(true), p.SetJabber(false); },
      [](Phy& p) { p.SetRemoteFault(true); },
  };
  for (const auto& history : histories) {
    Phy phy;
    phy.Reset(0, 0x1140);
    phy.Reset(31, 0xBEEF);
    phy.Reset(kStatusRegister, kAbilities | kLinkStatus);
    history(phy);
    ASSERT_TRUE(SavePhyState(path, phy.State()));
    PhyState loaded;
    ASSERT_EQ(LoadPhyState(path, &loaded, &error), StateFile::kLoaded) << error;
    EXPECT_EQ(loaded, phy.State());
  }

  std::ofstream(path) << "registers 0x1\n";
  PhyState broken;
  EXPECT_EQ(LoadPhyState(path, &broken, &error), StateFile::kBroken);
  EXPECT_NE(error.find(path), std::string::npos) << error;
}

}  // namespace
}  // namespace miiemu
