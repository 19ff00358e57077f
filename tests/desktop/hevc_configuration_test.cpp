#include "platform/linux/media/hevc_configuration.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/recorded_file.h"
#include "support/scratch_folder.h"

namespace qc::linux_desktop {
namespace {

Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The hvcC box's contents in an MPEG-4 file.
Bytes configurationBox(const Bytes& file) {
  const std::string text(file.begin(), file.end());
  const size_t at = text.find("hvcC");
  if (at == std::string::npos || at < 4) return {};
  const size_t size = size_t(file[at - 4]) << 24 | size_t(file[at - 3]) << 16 |
                      size_t(file[at - 2]) << 8 | file[at - 1];
  return Bytes(file.begin() + at + 4, file.begin() + at - 4 + size);
}

struct ParameterSetArray {
  uint8_t type = 0;
  std::vector<Bytes> units;
  bool operator==(const ParameterSetArray&) const = default;
};

// The record's arrays of VPS, SPS and PPS (others, such as SEI, left out).
std::vector<ParameterSetArray> parameterSets(const Bytes& record) {
  std::vector<ParameterSetArray> arrays;
  size_t at = 23;
  for (int array = 0; array < record.at(22) && at + 3 <= record.size(); ++array) {
    ParameterSetArray parsed{uint8_t(record[at] & 0x3f), {}};
    const int count = record[at + 1] << 8 | record[at + 2];
    at += 3;
    for (int unit = 0; unit < count && at + 2 <= record.size(); ++unit) {
      const size_t length = size_t(record[at]) << 8 | record[at + 1];
      parsed.units.emplace_back(record.begin() + at + 2, record.begin() + at + 2 + length);
      at += 2 + length;
    }
    if (parsed.type >= 32 && parsed.type <= 34) arrays.push_back(std::move(parsed));
  }
  return arrays;
}

// Our record against FFmpeg's for the same stream, over x265's pixel formats
// and a stream with temporal sub-layers: profile, tier, level, constraint
// flags, chroma format, bit depths, temporal layers and the parameter sets.
TEST(HevcConfigurationRecord, DescribesTheStreamAsFfmpegsMuxerDoes) {
  const struct {
    const char* pixelFormat;
    const char* x265Parameters;
  } kStreams[] = {
      {"yuv420p", "log-level=none"},
      {"yuv444p10le", "log-level=none"},
      {"yuv422p", "log-level=none"},
      {"yuv444p10le", "log-level=none:temporal-layers=1:bframes=2"},
  };
  test::ScratchFolder folder;
  for (const auto& stream : kStreams) {
    SCOPED_TRACE(std::string(stream.pixelFormat) + " " + stream.x265Parameters);
    const std::string raw = folder.file("stream.hevc");
    const std::string muxed = folder.file("stream.mp4");
    std::filesystem::remove(raw);
    std::filesystem::remove(muxed);
    test::commandOutput({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=96x64:rate=30",
                         "-frames:v", "3", "-c:v", "libx265", "-pix_fmt", stream.pixelFormat,
                         "-x265-params", stream.x265Parameters, "-f", "hevc", raw});
    test::commandOutput(
        {"ffmpeg", "-v", "error", "-i", raw, "-c", "copy", "-tag:v", "hvc1", muxed});
    const Bytes annexB = readFile(raw);
    const Bytes expected = configurationBox(readFile(muxed));
    ASSERT_GE(expected.size(), 23u) << "FFmpeg wrote no hvcC";

    auto record = hevcConfigurationRecord(annexB.data(), annexB.size());
    ASSERT_TRUE(record) << record.error().description;
    ASSERT_GE(record->size(), 23u);
    // Version, profile, tier, level and constraint flags.
    EXPECT_EQ(Bytes(record->begin(), record->begin() + 13),
              Bytes(expected.begin(), expected.begin() + 13));
    // Chroma format and bit depths.
    EXPECT_EQ(Bytes(record->begin() + 16, record->begin() + 19),
              Bytes(expected.begin() + 16, expected.begin() + 19));
    // Temporal layers, nesting and the length size.
    EXPECT_EQ((*record)[21] & 0x3f, expected[21] & 0x3f);
    EXPECT_EQ(parameterSets(*record), parameterSets(expected));
  }
}

TEST(HevcConfigurationRecord, RefusesParameterSetsItCannotDescribe) {
  const Bytes vps{0, 0, 0, 1, 0x40, 0x01, 0x0c};
  const Bytes truncatedSps{0, 0, 0, 1, 0x42, 0x01, 0x01};
  const Bytes pps{0, 0, 1, 0x44, 0x01, 0xc1};
  for (const Bytes& stream : {vps, Bytes{}}) {
    EXPECT_FALSE(hevcConfigurationRecord(stream.data(), stream.size()));
  }
  Bytes all = vps;
  all.insert(all.end(), truncatedSps.begin(), truncatedSps.end());
  all.insert(all.end(), pps.begin(), pps.end());
  EXPECT_FALSE(hevcConfigurationRecord(all.data(), all.size()));
}

// Three- and four-byte start codes, and zero bytes that end a unit or trail
// the stream, which belong to no unit.
TEST(LengthPrefixedNalUnits, EachUnitFollowsItsLength) {
  const Bytes annexB{0,    0,    0,    1, 0x26, 0x01, 0xaf, 0,    0,    1,    0x02, 0x01,
                     0x00, 0x03, 0x55, 0, 0,    0,    1,    0x4e, 0x01, 0x05, 0,    0};
  const Bytes expected{0,    0,    0,    3,    0x26, 0x01, 0xaf, 0, 0,    0,    5,   0x02,
                       0x01, 0x00, 0x03, 0x55, 0,    0,    0,    3, 0x4e, 0x01, 0x05};
  EXPECT_EQ(lengthPrefixedNalUnits(annexB.data(), annexB.size()), expected);
}

}  // namespace
}  // namespace qc::linux_desktop
