/*
 * Keeps the line's conditions and latched events in one PhyState, from which each read of register
 * 1 is built before it clears the latches.
 */
#include "phy.h"

#include <cstddef>

namespace miiemu {

namespace {
constexpr uint16_t kConditionBits = kLinkStatus | kJabberDetect | kRemoteFault;
constexpr unsigned kFieldMask = 0x1F;
}  // namespace

void Phy::Reset(int location, uint16_t value) {
  // A location outside 0 to 31, negative ones included, throws std::out_of_range here.
  state_.registers.at(static_cast<std::size_t>(location)) = value;
  if (location != kStatusRegister) return;
  state_.link = (value & kLinkStatus) != 0;
  state_.jabber = (value & kJabberDetect) != 0;
  state_.remoteFault = (value & kRemoteFault) != 0;
  state_.linkFailed = state_.jabberSeen = state_.remoteFaultSeen = false;
}

void Phy::SetLink(bool up) {
  // Only a fall from up latches, so a link down since Reset reads as up once it comes up.
  if (state_.link && !up) state_.linkFailed = true;
  state_.link = up;
}

void Phy::SetJabber(bool present) {
  if (present) state_.jabberSeen = true;
  state_.jabber = present;
}

void Phy::SetRemoteFault(bool present) {
  if (present) state_.remoteFaultSeen = true;
  state_.remoteFault = present;
}

uint16_t Phy::Read(int location) {
  if (location == kStatusRegister) return ReadStatus();
  return state_.registers.at(static_cast<std::size_t>(location));
}

uint16_t Phy::ReadStatus() {
  PhyState& s = state_;
  // The stored condition bits date from Reset and are dropped: 0x786d becomes 0x7869.
  uint16_t value = s.registers[kStatusRegister] & static_cast<uint16_t>(~kConditionBits);
  if (s.link && !s.linkFailed) value |= kLinkStatus;
  if (s.jabber || s.jabberSeen) value |= kJabberDetect;
  if (s.remoteFault || s.remoteFaultSeen) value |= kRemoteFault;
  // The read is what releases the latches: the next one shows the conditions of the moment.
  s.linkFailed = s.jabberSeen = s.remoteFaultSeen = false;
  return value;
}

uint16_t Bus::Read(unsigned address, unsigned location) {
  // Address 37 masks to 5; a mismatch returns before Phy::Read, so it releases no latch.
  if ((address & kFieldMask) != static_cast<unsigned>(phyAddress_)) return kNoPhy;
  return phy_.Read(static_cast<int>(location & kFieldMask));
}

}  // namespace miiemu
