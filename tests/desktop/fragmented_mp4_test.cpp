#include "platform/linux/media/fragmented_mp4.h"

#include "platform/linux/media/mp4_layout.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/recorded_file.h"
#include "support/scratch_folder.h"

namespace qc::linux_desktop {
namespace {

// Three seconds of HEVC and AAC muxed with the given extra arguments.
std::string encode(const std::string& path, const std::vector<std::string>& muxing,
                   const std::string& x265Parameters) {
  std::vector<std::string> argv{"ffmpeg",
                                "-v",
                                "error",
                                "-f",
                                "lavfi",
                                "-i",
                                "testsrc=size=320x240:rate=30",
                                "-f",
                                "lavfi",
                                "-i",
                                "sine=frequency=440:sample_rate=48000",
                                "-t",
                                "3",
                                "-c:v",
                                "libx265",
                                "-x265-params",
                                x265Parameters,
                                "-tag:v",
                                "hvc1",
                                "-c:a",
                                "aac",
                                "-ac",
                                "2"};
  argv.insert(argv.end(), muxing.begin(), muxing.end());
  argv.push_back(path);
  return test::commandOutput(argv);
}

// Every packet as ffprobe lists it, stream by stream (a regular file is read
// in file order, a fragmented one fragment by fragment): stream, times from the stream's first
// decode time (without an edit list, a demuxer may shift a stream with
// composition offsets as a whole), size and key flag (not the discard flag,
// which only a regular file's edit list makes the demuxer set on encoder
// delay).
std::vector<std::string> packets(const std::string& path) {
  const auto listed = nlohmann::json::parse(
      test::commandOutput({"ffprobe", "-v", "error", "-show_entries",
                           "packet=stream_index,pts,dts,size,flags", "-of", "json", path}),
      nullptr, false);
  std::vector<std::string> found;
  if (listed.is_discarded()) return found;
  std::map<int, int64_t> firstDecodeTimes;
  for (const auto& packet : listed["packets"]) {
    const int stream = packet.value("stream_index", -1);
    const int64_t first =
        firstDecodeTimes.try_emplace(stream, packet.value("dts", INT64_MIN)).first->second;
    found.push_back(std::to_string(stream) + " " +
                    std::to_string(packet.value("pts", INT64_MIN) - first) + " " +
                    std::to_string(packet.value("dts", INT64_MIN) - first) + " " +
                    packet.value("size", "") + " " + packet.value("flags", "").substr(0, 1));
  }
  std::stable_sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
    return a.substr(0, a.find(' ')) < b.substr(0, b.find(' '));
  });
  return found;
}

// Why the file could not be made regular; empty when it was.
std::string defragmentFailure(const std::string& path) {
  const int descriptor = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (descriptor < 0) return "cannot open " + path;
  FileAccess access(descriptor);
  const auto done = defragmentMp4(access);
  close(descriptor);
  return done ? "" : done.error().description;
}

struct Timing {
  std::string formatDuration;
  std::vector<std::string> streamStarts;
  std::vector<std::string> streamDurations;
};

Timing timing(const std::string& path) {
  const auto probed = test::probeStreams(path);
  Timing found{probed["format"].value("duration", ""), {}, {}};
  for (const auto& stream : probed["streams"]) {
    found.streamStarts.push_back(stream.value("start_time", ""));
    found.streamDurations.push_back(stream.value("duration", ""));
  }
  return found;
}

const struct Layout {
  const char* what;
  std::vector<std::string> muxing;
  const char* x265Parameters;
  bool timedAsRegular;  // edit lists in the fragments say where presentation starts
} kLayouts[] = {
    {"edit lists for encoder delay, offsets from each moof, no index",
     {"-movflags", "delay_moov+default_base_moof+skip_sidx+skip_trailer", "-frag_duration",
      "500000"},
     "log-level=none:bframes=0",
     true},
    {"an empty moov, explicit offsets and an index at the end",
     {"-movflags", "empty_moov+frag_keyframe"},
     "log-level=none",
     false},
};

TEST(DefragmentMp4, TheFileBecomesRegularWithTheSameSamplesAndTimes) {
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.what);
    test::ScratchFolder folder;
    const std::string path = folder.file("fragmented.mp4");
    encode(path, layout.muxing, layout.x265Parameters);
    const auto before = packets(path);
    ASSERT_GT(before.size(), 200u);
    const auto fragmented = test::topLevelBoxes(path);
    ASSERT_NE(std::count(fragmented.begin(), fragmented.end(), "moof"), 0);
    // The same recording muxed as a regular file from the start.
    const std::string regular = folder.file("regular.mp4");
    encode(regular, {}, layout.x265Parameters);
    const Timing expected = timing(regular);
    const auto size = std::filesystem::file_size(path);

    ASSERT_EQ(defragmentFailure(path), "");
    EXPECT_EQ(test::topLevelBoxes(path),
              (std::vector<std::string>{"ftyp", "free", "mdat", "moov"}));
    EXPECT_EQ(packets(path), before);
    if (layout.timedAsRegular) {
      const Timing finished = timing(path);
      EXPECT_EQ(finished.formatDuration, expected.formatDuration);
      EXPECT_EQ(finished.streamStarts, expected.streamStarts);
      EXPECT_EQ(finished.streamDurations, expected.streamDurations);
    }
    EXPECT_EQ(test::decodeErrors(path), "");
    // Only an index was added: no media data moved.
    EXPECT_LT(std::filesystem::file_size(path) - size, 16u * 1024);
  }
}

TEST(DefragmentMp4, ACutOffLastFragmentIsLeftOut) {
  test::ScratchFolder folder;
  const std::string path = folder.file("cut.mp4");
  encode(path, kLayouts[0].muxing, kLayouts[0].x265Parameters);
  const auto whole = packets(path);
  std::filesystem::resize_file(path, std::filesystem::file_size(path) - 3000);

  ASSERT_EQ(defragmentFailure(path), "");
  const auto kept = packets(path);
  EXPECT_LT(kept.size(), whole.size());
  EXPECT_GT(kept.size(), whole.size() / 2);
  for (const auto& packet : kept) {
    EXPECT_NE(std::find(whole.begin(), whole.end(), packet), whole.end()) << packet;
  }
  EXPECT_EQ(test::decodeErrors(path), "");
}

// The conversion's writes, as appends past the file's old end or rewrites
// within it, and its syncs, in their order; a sync can be made to fail.
class WatchedFile : public FileAccess {
 public:
  WatchedFile(int descriptor, uint64_t oldEnd, bool syncsFail)
      : FileAccess(descriptor), oldEnd_(oldEnd), syncsFail_(syncsFail) {}

  ssize_t writeAt(const void* data, size_t bytes, uint64_t offset) override {
    note(offset >= oldEnd_ ? "append" : "rewrite");
    return FileAccess::writeAt(data, bytes, offset);
  }
  int syncData() override {
    note("sync");
    if (!syncsFail_) return FileAccess::syncData();
    errno = EIO;
    return -1;
  }
  // Repeats of one step (a write done in parts) count once.
  std::vector<std::string> steps;

 private:
  void note(const std::string& step) {
    if (steps.empty() || steps.back() != step) steps.push_back(step);
  }
  uint64_t oldEnd_;
  bool syncsFail_;
};

// A power cut may put the disk's blocks there in any order: the header that
// points at the appended index must not reach it before the index does.
TEST(DefragmentMp4, TheIndexIsOnTheDiskBeforeTheHeaderPointsAtIt) {
  const struct {
    bool syncsFail;
    std::vector<std::string> steps;
  } cases[] = {
      {false, {"append", "sync", "rewrite", "sync"}},
      // The header is never rewritten: the file stays fragmented and whole.
      {true, {"append", "sync"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.syncsFail ? "the sync fails" : "the sync succeeds");
    test::ScratchFolder folder;
    const std::string path = folder.file("fragmented.mp4");
    encode(path, kLayouts[0].muxing, kLayouts[0].x265Parameters);
    const auto before = packets(path);
    const auto fragmentedBoxes = test::topLevelBoxes(path);
    const int descriptor = open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    WatchedFile file(descriptor, std::filesystem::file_size(path), c.syncsFail);
    const auto done = defragmentMp4(file);
    close(descriptor);

    EXPECT_EQ(file.steps, c.steps);
    EXPECT_EQ(static_cast<bool>(done), !c.syncsFail);
    const auto boxes = test::topLevelBoxes(path);
    if (c.syncsFail) {
      // The old boxes, then the index appended after them.
      ASSERT_EQ(boxes.size(), fragmentedBoxes.size() + 1);
      EXPECT_TRUE(std::equal(fragmentedBoxes.begin(), fragmentedBoxes.end(), boxes.begin()));
      EXPECT_EQ(boxes.back(), "moov");
    } else {
      EXPECT_EQ(boxes, (std::vector<std::string>{"ftyp", "free", "mdat", "moov"}));
    }
    EXPECT_EQ(packets(path), before);
    EXPECT_EQ(test::decodeErrors(path), "");
  }
}

TEST(DefragmentMp4, FilesNotFragmentedAreLeftAlone) {
  test::ScratchFolder folder;
  const std::string path = folder.file("regular.mp4");
  encode(path, {}, "log-level=none");
  const auto size = std::filesystem::file_size(path);
  const auto before = packets(path);
  EXPECT_EQ(defragmentFailure(path), "the file is not fragmented");
  EXPECT_EQ(std::filesystem::file_size(path), size);
  EXPECT_EQ(packets(path), before);
}

// Two sound tracks of 1.5 s as the recorder's muxer lays them out, the second
// starting at secondStart (its first fragment's decode time is later than
// 0); firstDecodeTime is the priming both begin with. The samples hold no real
// sound: only their times are read.
void writeLateTrackFile(const std::string& path, int64_t firstDecodeTime, int64_t secondStart) {
  constexpr int64_t kFrame = 1024;
  constexpr int64_t kFragment = 24000;
  Mp4TrackFormat format;
  format.kind = Mp4TrackFormat::Kind::audio;
  format.timescale = 48000;
  format.firstDecodeTime = firstDecodeTime;
  format.sampleEntry = aacSampleEntry(48000, 2, {0x11, 0x90}, 192000);
  const std::vector<Mp4TrackFormat> formats{format, format};
  Bytes file = fragmentedMovieHeader(formats, {0, 0});
  const int64_t starts[] = {firstDecodeTime, secondStart + firstDecodeTime};
  int64_t next[] = {starts[0], starts[1]};
  uint32_t sequence = 0;
  for (int64_t fragmentEnd = kFragment; fragmentEnd <= 3 * kFragment; fragmentEnd += kFragment) {
    std::vector<Mp4TrackRun> runs;
    for (uint32_t track = 0; track < 2; ++track) {
      Mp4TrackRun run{track + 1, &formats[track], {}};
      for (; next[track] < fragmentEnd; next[track] += kFrame) {
        run.samples.push_back({Bytes(200, uint8_t(track + 1)), next[track], next[track], kFrame});
      }
      if (!run.samples.empty()) runs.push_back(std::move(run));
    }
    const Bytes fragment = movieFragment(++sequence, runs);
    file.insert(file.end(), fragment.begin(), fragment.end());
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

// Each stream's earliest packet time (s), as ffprobe presents the file.
std::map<int, double> streamStarts(const std::string& path) {
  std::istringstream lines(
      test::commandOutput({"ffprobe", "-v", "quiet", "-show_entries",
                           "packet=stream_index,pts_time", "-of", "csv=p=0", path}));
  std::map<int, double> starts;
  for (std::string line; std::getline(lines, line);) {
    const auto comma = line.find(',');
    if (comma == std::string::npos) continue;
    const int stream = std::stoi(line.substr(0, comma));
    const double time = std::stod(line.substr(comma + 1));
    const auto [found, added] = starts.try_emplace(stream, time);
    if (!added) found->second = std::min(found->second, time);
  }
  return starts;
}

TEST(DefragmentMp4, ATrackThatStartsLaterKeepsItsPlace) {
  const struct {
    const char* what;
    int64_t firstDecodeTime;
    int64_t secondStart;
  } cases[] = {
      {"at 0.5 s", 0, 24000},
      {"at 0.5 s after a priming that the edit list skips", -1024, 24000},
      {"within the priming", -1024, 512},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScratchFolder folder;
    const std::string path = folder.file("late.mp4");
    writeLateTrackFile(path, c.firstDecodeTime, c.secondStart);
    const auto fragmented = streamStarts(path);
    ASSERT_EQ(fragmented.size(), 2u);
    // The fixture: the second track begins later, as its decode time says.
    EXPECT_NEAR(fragmented.at(1) - fragmented.at(0), c.secondStart / 48000.0, 0.001);

    ASSERT_EQ(defragmentFailure(path), "");
    const auto regular = streamStarts(path);
    ASSERT_EQ(regular.size(), 2u);
    EXPECT_NEAR(regular.at(0), fragmented.at(0), 0.001);
    EXPECT_NEAR(regular.at(1), fragmented.at(1), 0.001);
  }
}

}  // namespace
}  // namespace qc::linux_desktop
