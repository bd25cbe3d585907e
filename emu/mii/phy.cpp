/*
 * Emulates a PHY's registers behind a bus. Link, jabber and remote fault are kept as present
 * conditions plus latches, from which each status read is put together; other registers return
 * their stored value.
 */
#include "phy.h"

#include <cstddef>

namespace miiemu {

namespace {
constexpr uint16_t kConditionBits = kLinkStatus | kJabberDetect | kRemoteFault;
constexpr unsigned kFieldMask = 0x1F;
}  // namespace

void Phy::Reset(int location, uint16_t value) {
  registers_.at(static_cast<std::size_t>(location)) = value;
  // Writing the status register also sets the present conditions and forgets latched events.
  if (location != kStatusRegister) return;
  link_ = (value & kLinkStatus) != 0;
  jabber_ = (value & kJabberDetect) != 0;
  remoteFault_ = (value & kRemoteFault) != 0;
  linkFailed_ = jabberSeen_ = remoteFaultSeen_ = false;
}

void Phy::SetLink(bool up) {
  // Latches the drop even if the link returns before a read: up, down, up reads as down once, then
  // as up.
  if (link_ && !up) linkFailed_ = true;
  link_ = up;
}

void Phy::SetJabber(bool present) {
  if (present) jabberSeen_ = true;
  jabber_ = present;
}

void Phy::SetRemoteFault(bool present) {
  if (present) remoteFaultSeen_ = true;
  remoteFault_ = present;
}

uint16_t Phy::Read(int location) {
  if (location == kStatusRegister) return ReadStatus();
  return registers_.at(static_cast<std::size_t>(location));
}

uint16_t Phy::ReadStatus() {
  // The stored condition bits are discarded, since they may be out of date after the setters.
  uint16_t value = registers_[kStatusRegister] & static_cast<uint16_t>(~kConditionBits);
  if (link_ && !linkFailed_) value |= kLinkStatus;
  if (jabber_ || jabberSeen_) value |= kJabberDetect;
  if (remoteFault_ || remoteFaultSeen_) value |= kRemoteFault;
  // The read is what releases the latches: the next one shows the conditions of the moment.
  linkFailed_ = jabberSeen_ = remoteFaultSeen_ = false;
  return value;
}

uint16_t Bus::Read(unsigned address, unsigned location) {
  // Only the low five bits count, so address 33 reaches a PHY at 1.
  if ((address & kFieldMask) != static_cast<unsigned>(phyAddress_)) return kNoPhy;
  return phy_.Read(static_cast<int>(location & kFieldMask));
}

}  // namespace miiemu
