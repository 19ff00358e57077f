#pragma once

#include <cstdint>

namespace qc::linux_desktop {

// Key position code (US-layout numbering of the tap) of a Linux evdev key code.
// Keys without a position in that numbering get a code of 0x1000 or above, so
// they are never taken for a key they are not.
uint16_t keyPositionCode(unsigned evdevCode);

}  // namespace qc::linux_desktop
