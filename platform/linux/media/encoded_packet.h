#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/result.h"

namespace qc::linux_desktop {

// One packet an encoder hands out, timed in its track's time base. The bytes
// stay the encoder's: a sink copies what it keeps.
struct EncodedPacket {
  const uint8_t* data = nullptr;
  size_t size = 0;
  int64_t presentationTime = 0;
  int64_t decodeTime = 0;
  int64_t duration = 0;
  bool key = false;
};

// Takes each encoded packet in decode order.
using PacketSink = std::function<platform::Result<void>(const EncodedPacket& packet)>;

}  // namespace qc::linux_desktop
