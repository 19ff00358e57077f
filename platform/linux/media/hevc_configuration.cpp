#include "platform/linux/media/hevc_configuration.h"

#include <array>
#include <optional>
#include <span>
#include <vector>

namespace qc::linux_desktop {
namespace {

constexpr uint8_t kVps = 32;
constexpr uint8_t kSps = 33;
constexpr uint8_t kPps = 34;
// The general profile, tier and level: the first 12 bytes of profile_tier_level.
constexpr size_t kGeneralProfileBytes = 12;

platform::Error configurationError(const char* reason) {
  return {"FFmpegAssetWriter", -1, std::string("unusable HEVC parameter sets: ") + reason};
}

// The NAL units of an Annex B stream, without their start codes.
std::vector<std::span<const uint8_t>> nalUnits(const uint8_t* data, size_t size) {
  std::vector<std::span<const uint8_t>> units;
  size_t start = 0;
  bool inUnit = false;
  // A unit never ends in a zero byte: zeros before a start code are the
  // first byte of a four-byte one, or padding between units.
  const auto close = [&](size_t end) {
    while (end > start && data[end - 1] == 0) --end;
    if (inUnit && end > start) units.emplace_back(data + start, end - start);
  };
  for (size_t at = 0; at + 3 <= size;) {
    if (data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1) {
      close(at);
      start = at + 3;
      inUnit = true;
      at += 3;
    } else {
      ++at;
    }
  }
  close(size);
  return units;
}

uint8_t unitType(std::span<const uint8_t> unit) {
  return (unit[0] >> 1) & 0x3f;
}

// The payload of a NAL unit with its emulation prevention bytes removed.
std::vector<uint8_t> rawPayload(std::span<const uint8_t> unit) {
  std::vector<uint8_t> payload;
  int zeros = 0;
  for (size_t at = 2; at < unit.size(); ++at) {
    if (zeros >= 2 && unit[at] == 3) {
      zeros = 0;
      continue;
    }
    zeros = unit[at] == 0 ? zeros + 1 : 0;
    payload.push_back(unit[at]);
  }
  return payload;
}

// Bits of an RBSP, most significant first; reading past the end marks it bad.
class BitReader {
 public:
  explicit BitReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  uint32_t bits(int count) {
    uint32_t value = 0;
    for (int index = 0; index < count; ++index) {
      if (position_ >= bytes_.size() * 8) {
        good_ = false;
        return 0;
      }
      value = value << 1 | ((bytes_[position_ / 8] >> (7 - position_ % 8)) & 1);
      ++position_;
    }
    return value;
  }
  // Exp-Golomb coded, unsigned.
  uint32_t unsignedGolomb() {
    int leadingZeros = 0;
    while (good_ && bits(1) == 0) {
      if (++leadingZeros > 31) good_ = false;
    }
    return good_ ? (1u << leadingZeros) - 1 + bits(leadingZeros) : 0;
  }
  void skip(size_t count) { position_ += count; }
  bool good() const { return good_ && position_ <= bytes_.size() * 8; }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t position_ = 0;
  bool good_ = true;
};

struct SequenceFacts {
  std::array<uint8_t, kGeneralProfileBytes> generalProfile{};
  uint8_t subLayers = 1;
  bool temporalIdNested = false;
  uint8_t chromaFormat = 1;
  uint8_t lumaBitDepthMinus8 = 0;
  uint8_t chromaBitDepthMinus8 = 0;
};

std::optional<SequenceFacts> readSequence(std::span<const uint8_t> sps) {
  const std::vector<uint8_t> payload = rawPayload(sps);
  BitReader reader(payload);
  SequenceFacts facts;
  reader.bits(4);  // sps_video_parameter_set_id
  const uint32_t maxSubLayersMinus1 = reader.bits(3);
  facts.subLayers = static_cast<uint8_t>(maxSubLayersMinus1 + 1);
  facts.temporalIdNested = reader.bits(1) != 0;
  for (uint8_t& byte : facts.generalProfile) byte = static_cast<uint8_t>(reader.bits(8));
  std::array<bool, 8> profilePresent{}, levelPresent{};
  for (uint32_t layer = 0; layer < maxSubLayersMinus1; ++layer) {
    profilePresent[layer] = reader.bits(1) != 0;
    levelPresent[layer] = reader.bits(1) != 0;
  }
  if (maxSubLayersMinus1 > 0) reader.skip(2 * (8 - maxSubLayersMinus1));
  for (uint32_t layer = 0; layer < maxSubLayersMinus1; ++layer) {
    if (profilePresent[layer]) reader.skip(88);
    if (levelPresent[layer]) reader.skip(8);
  }
  reader.unsignedGolomb();  // sps_seq_parameter_set_id
  facts.chromaFormat = static_cast<uint8_t>(reader.unsignedGolomb());
  if (facts.chromaFormat == 3) reader.bits(1);  // separate_colour_plane_flag
  reader.unsignedGolomb();                      // width
  reader.unsignedGolomb();                      // height
  if (reader.bits(1)) {                         // a conformance window
    for (int side = 0; side < 4; ++side) reader.unsignedGolomb();
  }
  facts.lumaBitDepthMinus8 = static_cast<uint8_t>(reader.unsignedGolomb());
  facts.chromaBitDepthMinus8 = static_cast<uint8_t>(reader.unsignedGolomb());
  if (!reader.good() || facts.chromaFormat > 3 || facts.lumaBitDepthMinus8 > 7 ||
      facts.chromaBitDepthMinus8 > 7) {
    return std::nullopt;
  }
  return facts;
}

}  // namespace

platform::Result<Bytes> hevcConfigurationRecord(const uint8_t* annexB, size_t size) {
  std::vector<std::span<const uint8_t>> arrays[3];  // VPS, SPS, PPS
  for (std::span<const uint8_t> unit : nalUnits(annexB, size)) {
    if (unit.size() < 3) continue;
    const uint8_t type = unitType(unit);
    if (type >= kVps && type <= kPps) arrays[type - kVps].push_back(unit);
  }
  if (arrays[0].empty() || arrays[1].empty() || arrays[2].empty()) {
    return configurationError("a VPS, SPS or PPS is missing");
  }
  const std::optional<SequenceFacts> facts = readSequence(arrays[1].front());
  if (!facts) return configurationError("the SPS cannot be read");

  Bytes record;
  put(record, 1, 1);  // configurationVersion
  record.insert(record.end(), facts->generalProfile.begin(), facts->generalProfile.end());
  put(record, 0xf000, 2);  // min_spatial_segmentation_idc unknown
  put(record, 0xfc, 1);    // parallelismType unknown
  put(record, 0xfc | facts->chromaFormat, 1);
  put(record, 0xf8 | facts->lumaBitDepthMinus8, 1);
  put(record, 0xf8 | facts->chromaBitDepthMinus8, 1);
  put(record, 0, 2);  // avgFrameRate unknown
  // constantFrameRate 0, the temporal layers, lengthSizeMinusOne 3.
  put(record, (facts->subLayers & 7) << 3 | (facts->temporalIdNested ? 4 : 0) | 3, 1);
  put(record, 3, 1);
  for (uint8_t index = 0; index < 3; ++index) {
    put(record, 0x80 | (kVps + index), 1);  // array_completeness: all of them are here
    put(record, arrays[index].size(), 2);
    for (std::span<const uint8_t> unit : arrays[index]) {
      put(record, unit.size(), 2);
      record.insert(record.end(), unit.begin(), unit.end());
    }
  }
  return record;
}

Bytes lengthPrefixedNalUnits(const uint8_t* annexB, size_t size) {
  Bytes out;
  out.reserve(size + 16);
  for (std::span<const uint8_t> unit : nalUnits(annexB, size)) {
    put(out, unit.size(), 4);
    out.insert(out.end(), unit.begin(), unit.end());
  }
  return out;
}

}  // namespace qc::linux_desktop
