#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/linux/media/mp4_bytes.h"
#include "platform/result.h"

namespace qc::linux_desktop {

// The HEVC decoder configuration record (hvcC) of an encoder's parameter
// sets, given as an Annex B byte stream (start codes before each NAL unit, as
// encoders hand out their global header). Profile, tier, level, chroma format
// and bit depths are read from the sequence parameter set. Fails without a
// VPS, SPS and PPS, or with an SPS it cannot read.
platform::Result<Bytes> hevcConfigurationRecord(const uint8_t* annexB, size_t size);

// An Annex B access unit as MPEG-4 stores it: each NAL unit after its length
// in four bytes.
Bytes lengthPrefixedNalUnits(const uint8_t* annexB, size_t size);

}  // namespace qc::linux_desktop
