// An emulated PHY on an MII management bus: 32 registers of 16 bits, of which the basic
// status register (1) behaves as IEEE 802.3 Clause 22 says.
#pragma once

#include <array>
#include <cstdint>

namespace miiemu {

constexpr int kRegisterCount = 32;   // a Clause 22 PHY's register space; addresses are 5 bits
constexpr int kAddressCount = 32;    // PHY addresses on one bus, also 5 bits
constexpr uint16_t kNoPhy = 0xFFFF;  // the pulled-up data line when no PHY drives it

// Basic status register bits that follow the line's conditions rather than fixed abilities.
constexpr int kStatusRegister = 1;
constexpr uint16_t kLinkStatus = 0x0004;    // latching low: a failure holds it 0 until read
constexpr uint16_t kJabberDetect = 0x0002;  // latching high: a jabber holds it 1 until read
constexpr uint16_t kRemoteFault = 0x0010;   // latching high: a fault holds it 1 until read

// Everything a PHY holds: its registers, the line's conditions and what the status register
// latched. It is all the PHY is, so a copy of it carries the PHY from one run to the next.
struct PhyState {
  std::array<uint16_t, kRegisterCount> registers{};
  bool link = false;
  bool linkFailed = false;  // the link went down since register 1 was last read
  bool jabber = false;
  bool jabberSeen = false;
  bool remoteFault = false;
  bool remoteFaultSeen = false;
  bool operator==(const PhyState&) const = default;
};

class Phy {
 public:
  // Sets a register as after a reset. For register 1 the three condition bits set the
  // current link, jabber and remote-fault conditions, with nothing latched.
  void Reset(int location, uint16_t value);

  // The line's conditions change; a link failure, a jabber and a remote fault are latched.
  void SetLink(bool up);
  void SetJabber(bool present);
  void SetRemoteFault(bool present);

  // A management read; reading register 1 releases what it latched.
  uint16_t Read(int location);

  const PhyState& State() const { return state_; }
  void Restore(const PhyState& state) { state_ = state; }

 private:
  uint16_t ReadStatus();

  PhyState state_;
};

// The management bus of one interface: a single PHY at one address.
class Bus {
 public:
  Bus(Phy& phy, int phyAddress) : phy_(phy), phyAddress_(phyAddress) {}
  // Reads register `location` of the PHY at `address`; both are 5-bit fields on the wire.
  uint16_t Read(unsigned address, unsigned location);

 private:
  Phy& phy_;
  int phyAddress_;
};

}  // namespace miiemu
