#include "platform/linux/media/mp4_media_writers.h"

#include "platform/linux/media/video_encoder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/recorded_file.h"
#include "support/scratch_folder.h"

namespace qc::linux_desktop {
namespace {

using namespace std::chrono_literals;
using platform::MediaSample;
using platform::MediaTime;

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kFps = 30;
constexpr double kBaseSeconds = 1000.0;  // host-clock times, far from zero

MediaTime hostTime(double secondsAfterBase) {
  return MediaTime::make(std::llround((kBaseSeconds + secondsAfterBase) * 1e9), 1'000'000'000);
}

std::shared_ptr<platform::FrameImage> movingFrame(int index, int width = kWidth,
                                                  int height = kHeight) {
  auto image = std::make_shared<platform::FrameImage>();
  image->width = width;
  image->height = height;
  image->bytesPerRow = width * 4;
  image->bytes.resize(static_cast<size_t>(image->bytesPerRow) * height);
  const int bar = (index * 16) % width;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* pixel = &image->bytes[static_cast<size_t>(y) * image->bytesPerRow + x * 4];
      const bool inBar = x >= bar && x < bar + 40;
      pixel[0] = inBar ? 255 : static_cast<uint8_t>(x);
      pixel[1] = static_cast<uint8_t>(y + index);
      pixel[2] = inBar ? 0 : 128;
    }
  }
  return image;
}

std::shared_ptr<platform::FrameImage> noiseFrame(unsigned seed, int width, int height) {
  auto image = movingFrame(0, width, height);
  for (auto& byte : image->bytes) {
    seed = seed * 1103515245 + 12345;
    byte = static_cast<uint8_t>(seed >> 16);
  }
  return image;
}

MediaSample videoSample(std::shared_ptr<const platform::FrameImage> image, double at) {
  return *MediaSample::fromImage(std::move(image),
                                 {MediaTime::invalid(), hostTime(at), MediaTime::invalid()});
}

// count stereo frames of a 440 Hz sine, starting at sample start of the timeline.
MediaSample sineSample(int64_t start, int count) {
  auto audio = std::make_shared<platform::AudioPayload>();
  for (int index = 0; index < count; ++index) {
    const float value =
        0.5f * static_cast<float>(std::sin(2 * M_PI * 440 * (start + index) / 48000.0));
    audio->samples.push_back(value);
    audio->samples.push_back(value);
  }
  MediaSample sample;
  sample.audio = audio;
  sample.timing = platform::SampleTiming{MediaTime::make(count, 48000),
                                         platform::add(hostTime(0), MediaTime::make(start, 48000)),
                                         MediaTime::invalid()};
  return sample;
}

std::string run(const std::vector<std::string>& argv, std::string* errors = nullptr) {
  test::ChildProcess process(argv);
  process.closeStdin();
  EXPECT_EQ(process.waitForExit(120s), 0) << argv[0];
  // The readers may not have taken all of the output yet.
  EXPECT_TRUE(process.waitForOutputEnd(10s)) << argv[0];
  if (errors) *errors = process.stderrText();
  return process.stdoutText();
}

const nlohmann::json* streamOfType(const nlohmann::json& probed, const std::string& type) {
  for (const auto& stream : probed["streams"]) {
    if (stream["codec_type"] == type) return &stream;
  }
  return nullptr;
}

double seconds(const nlohmann::json& value) {
  return std::stod(value.get<std::string>());
}

// Loudest audio sample in dB, by ffmpeg's volumedetect.
double maxVolume(const std::string& path) {
  std::string report;
  run({"ffmpeg", "-v", "info", "-i", path, "-map", "0:a", "-af", "volumedetect", "-f", "null", "-"},
      &report);
  std::smatch match;
  if (!std::regex_search(report, match, std::regex("max_volume: (-?[0-9.]+|-inf) dB"))) {
    ADD_FAILURE() << report;
    return 0;
  }
  return match[1] == "-inf" ? -INFINITY : std::stod(match[1]);
}

// The tracks as the recorder asks for them, at a given size.
platform::WriterSettings settingsAt(int width = kWidth, int height = kHeight) {
  return {{static_cast<uint64_t>(width), static_cast<uint64_t>(height), {20'000'000, kFps, 60}},
          {48000, 2, 192000}};
}

platform::Result<std::shared_ptr<platform::MediaWriter>> open(const std::string& path) {
  return makeMp4MediaWriters(linkedCodecServicesAccess())->open(path, settingsAt());
}

// A writer with its video and audio track, as the recorder opens it.
struct Recording {
  std::shared_ptr<platform::MediaWriter> writer;
  platform::WriterTrack* video = nullptr;
  platform::WriterTrack* audio = nullptr;

  static Recording start(
      const std::string& path, int width = kWidth, int height = kHeight,
      std::shared_ptr<CodecServicesAccess> codecs = linkedCodecServicesAccess()) {
    Recording recording;
    auto opened = makeMp4MediaWriters(std::move(codecs))->open(path, settingsAt(width, height));
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().description);
    if (!opened) return recording;
    recording.writer = std::move(opened).value();
    recording.video = &recording.writer->video();
    recording.audio = &recording.writer->audio();
    EXPECT_EQ(recording.writer->status(), platform::WriterStatus::writing);
    return recording;
  }

  // Appends once the track takes more (bounded wait): these tests drop nothing.
  static bool append(platform::WriterTrack& track, const MediaSample& sample) {
    for (int attempt = 0; attempt < 60'000 && !track.isReady(); ++attempt) {
      std::this_thread::sleep_for(1ms);
    }
    return track.append(sample);
  }

  // Finishes and waits for the completion (bounded); its outcome must match
  // the writer's status.
  bool finish() {
    video->end();
    audio->end();
    std::promise<std::thread::id> completed;
    writer->finish([&](platform::Result<void> finished) {
      EXPECT_EQ(finished.ok(), writer->status() == platform::WriterStatus::completed);
      completed.set_value(std::this_thread::get_id());
    });
    auto future = completed.get_future();
    if (future.wait_for(60s) != std::future_status::ready) return false;
    EXPECT_NE(future.get(), std::this_thread::get_id());
    return true;
  }
};

// Frame times with the gaps of a screen that changes now and then.
std::vector<double> irregularFrameTimes(double length) {
  const double intervals[] = {1.0 / kFps, 1.0 / kFps, 0.1, 1.0 / kFps, 0.05, 0.2, 1.0 / kFps};
  std::vector<double> times;
  for (double at = 0; at < length; at += intervals[times.size() % std::size(intervals)]) {
    times.push_back(at);
  }
  return times;
}

// Starts the session at 0 and appends moving frames at the given times, each
// after the audio up to its time in 10 ms pieces (those whose first sample
// withSound accepts), as the capture stream delivers them.
void record(Recording& recording, const std::vector<double>& frameTimes,
            const std::function<bool(int64_t)>& withSound) {
  recording.writer->startSession(hostTime(0));
  int64_t audioWritten = 0;
  for (size_t index = 0; index < frameTimes.size(); ++index) {
    for (; audioWritten < std::llround(frameTimes[index] * 48000); audioWritten += 480) {
      if (withSound(audioWritten)) {
        ASSERT_TRUE(Recording::append(*recording.audio, sineSample(audioWritten, 480)));
      }
    }
    ASSERT_TRUE(Recording::append(
        *recording.video, videoSample(movingFrame(static_cast<int>(index)), frameTimes[index])));
  }
}

std::vector<double> regularFrameTimes(double length) {
  std::vector<double> times;
  for (int index = 0; index < std::lround(length * kFps); ++index)
    times.push_back(index / double(kFps));
  return times;
}

// Codec services that are there once the test says, as the program's codec
// module is once it has loaded.
class CodecsOnCue : public CodecServicesAccess {
 public:
  void request() override {
    std::lock_guard lock(mutex_);
    requested_ = true;
  }
  std::optional<platform::Result<CodecServices*>> poll() override {
    std::lock_guard lock(mutex_);
    return outcome_;
  }
  platform::Result<CodecServices*> wait() override {
    std::unique_lock lock(mutex_);
    requested_ = true;
    if (!loaded_.wait_for(lock, 60s, [&] { return outcome_.has_value(); })) {
      return platform::Error{"Test", 1, "the test never loaded the codec services"};
    }
    return *outcome_;
  }
  void load(platform::Result<CodecServices*> outcome) {
    std::lock_guard lock(mutex_);
    outcome_ = std::move(outcome);
    loaded_.notify_all();
  }
  bool requested() {
    std::lock_guard lock(mutex_);
    return requested_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable loaded_;
  bool requested_ = false;
  std::optional<platform::Result<CodecServices*>> outcome_;
};

// The sound encoder opens late (the codec library loads once the recording
// runs): the sound that came before waits, the video is encoded meanwhile,
// and the file begins only once both tracks are there, with the sound in its
// place from the start.
TEST(Mp4MediaWriter, SoundFromBeforeTheCodecsLoadedKeepsItsPlace) {
  if (hardwareEncoderMayExist()) GTEST_SKIP() << "a hardware encoder needs the codecs at the start";
  test::ScratchFolder directory;
  const std::string path = directory.file("late-codecs.mp4");
  auto codecs = std::make_shared<CodecsOnCue>();
  Recording recording = Recording::start(path, kWidth, kHeight, codecs);
  ASSERT_TRUE(recording.writer);
  EXPECT_FALSE(codecs->requested()) << "loading before the recording runs holds up its start";
  const auto frameTimes = regularFrameTimes(1.5);
  record(recording, frameTimes, [](int64_t) { return true; });
  EXPECT_TRUE(codecs->requested());
  EXPECT_EQ(recording.writer->status(), platform::WriterStatus::writing);
  // Not even an empty file: a kill now must leave none.
  EXPECT_FALSE(std::filesystem::exists(path)) << "a file without the sound track";
  codecs->load(&linkedCodecServices());
  ASSERT_TRUE(recording.finish());
  EXPECT_EQ(recording.writer->status(), platform::WriterStatus::completed);

  EXPECT_EQ(test::decodeErrors(path), "");
  EXPECT_EQ(test::videoFrameTimes(path).size(), frameTimes.size());
  const auto probed = test::probeStreams(path);
  const auto* audio = streamOfType(probed, "audio");
  ASSERT_TRUE(audio) << probed.dump();
  EXPECT_NEAR(seconds((*audio)["duration"]), 1.5, 0.05);
  // The sine from the first tenth of a second on, not silence put in its place.
  const std::vector<float> sound = test::decodedSound(path);
  ASSERT_GT(sound.size(), 4800u);
  EXPECT_GT(*std::max_element(sound.begin() + 1200, sound.begin() + 4800), 0.3f);
}

// Without the codec module the writer fails with its reason, and the file
// that never got a fragment is removed.
TEST(Mp4MediaWriter, WithoutTheCodecsTheWriterFailsAndLeavesNoFile) {
  if (hardwareEncoderMayExist()) GTEST_SKIP() << "a hardware encoder needs the codecs at the start";
  test::ScratchFolder directory;
  const std::string path = directory.file("no-codecs.mp4");
  auto codecs = std::make_shared<CodecsOnCue>();
  Recording recording = Recording::start(path, kWidth, kHeight, codecs);
  ASSERT_TRUE(recording.writer);
  recording.writer->startSession(hostTime(0));
  EXPECT_TRUE(recording.video->append(videoSample(movingFrame(0), 0)));
  EXPECT_TRUE(recording.audio->append(sineSample(0, 480)));
  codecs->load(platform::Error{"QuilloryCapture.MediaModule", 1,
                               "the codecs module cannot be loaded: gone"});
  for (int wait = 0; wait < 10'000 && recording.writer->status() == platform::WriterStatus::writing;
       ++wait) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(recording.finish());
  EXPECT_EQ(recording.writer->status(), platform::WriterStatus::failed);
  ASSERT_TRUE(recording.writer->error());
  EXPECT_EQ(recording.writer->error()->description,
            "Cannot start writing " + path + ": the codecs module cannot be loaded: gone");
  recording.writer.reset();
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(Mp4MediaWriter, WritesHevcAndAacWithTheFramesOwnTimes) {
  test::ScratchFolder directory;
  const std::string path = directory.file("recording.mp4");
  Recording recording = Recording::start(path);
  ASSERT_TRUE(recording.writer);
  const auto frameTimes = irregularFrameTimes(2.0);
  record(recording, frameTimes, [](int64_t) { return true; });
  ASSERT_TRUE(recording.finish());
  EXPECT_EQ(recording.writer->status(), platform::WriterStatus::completed);
  EXPECT_FALSE(recording.writer->error());

  const auto probed = test::probeStreams(path);
  ASSERT_EQ(probed["streams"].size(), 2u);
  const auto* video = streamOfType(probed, "video");
  const auto* audio = streamOfType(probed, "audio");
  ASSERT_TRUE(video && audio) << probed.dump();
  EXPECT_EQ((*video)["codec_name"], "hevc");
  EXPECT_EQ((*video)["codec_tag_string"], "hvc1");
  EXPECT_EQ((*video)["width"], kWidth);
  EXPECT_EQ((*video)["height"], kHeight);
  EXPECT_EQ((*video)["pix_fmt"], "yuv420p");
  EXPECT_EQ((*video)["color_space"], "bt709");
  EXPECT_EQ((*audio)["codec_name"], "aac");
  EXPECT_EQ((*audio)["sample_rate"], "48000");
  EXPECT_EQ((*audio)["channels"], 2);
  const double expectedLength = frameTimes.back() + 1.0 / kFps;
  EXPECT_NEAR(seconds(probed["format"]["duration"]), expectedLength, 0.1);
  EXPECT_NEAR(seconds((*audio)["duration"]), expectedLength, 0.1);

  // Each frame keeps its own time relative to the session start.
  const auto packets =
      nlohmann::json::parse(run({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                 "packet=pts_time", "-of", "json", path}))["packets"];
  ASSERT_EQ(packets.size(), frameTimes.size());
  for (size_t index = 0; index < frameTimes.size(); ++index) {
    EXPECT_NEAR(seconds(packets[index]["pts_time"]), frameTimes[index], 0.001) << index;
  }
  EXPECT_EQ(test::decodeErrors(path), "");
  EXPECT_GT(maxVolume(path), -10.0);  // the sine, at half scale (-6 dB)
  // A regular file: one index at the end, the fragments' headers hidden in
  // the media data.
  EXPECT_EQ(test::topLevelBoxes(path), (std::vector<std::string>{"ftyp", "free", "mdat", "moov"}));
}

TEST(Mp4MediaWriter, WhileRecordingTheFileIsReadableUpToTheLastFragment) {
  test::ScratchFolder directory;
  const std::string path = directory.file("recording.mp4");
  Recording recording = Recording::start(path);
  ASSERT_TRUE(recording.writer);
  record(recording, regularFrameTimes(3.0), [](int64_t) { return true; });
  // What a kill now would leave: everything but the fragment being gathered.
  const std::string snapshot = directory.file("snapshot.mp4");
  double videoLength = 0;
  for (int attempt = 0; attempt < 200 && videoLength < 2.4; ++attempt) {
    std::this_thread::sleep_for(50ms);
    std::filesystem::copy_file(path, snapshot, std::filesystem::copy_options::overwrite_existing);
    const auto times = test::videoFrameTimes(snapshot);
    videoLength = times.empty() ? 0 : times.back();
  }
  EXPECT_GE(videoLength, 2.4);
  EXPECT_EQ(test::decodeErrors(snapshot), "");
  const auto probed = test::probeStreams(snapshot);
  const auto* audio = streamOfType(probed, "audio");
  ASSERT_TRUE(audio);
  EXPECT_EQ((*audio)["codec_name"], "aac");
  // A player that reads the header alone knows how long it is; the header
  // follows the fragments, and a copy may catch it one fragment behind.
  const double recorded =
      std::max(test::packetsEnd(snapshot, "v:0"), test::packetsEnd(snapshot, "a:0"));
  const std::optional<double> told = test::discoveredDuration(snapshot);
  ASSERT_TRUE(told.has_value());
  EXPECT_LT(*told, recorded + 0.05);
  EXPECT_GT(*told, recorded - 0.6);
  ASSERT_TRUE(recording.finish());
  EXPECT_EQ(recording.writer->status(), platform::WriterStatus::completed);
}

TEST(Mp4MediaWriter, AudioIsTakenWhileVideoKeepsTheWriterBusy) {
  test::ScratchFolder directory;
  Recording recording = Recording::start(directory.file("busy-audio.mp4"), 1920, 1080);
  ASSERT_TRUE(recording.writer);
  recording.writer->startSession(hostTime(0));
  auto image = noiseFrame(7, 1920, 1080);
  int frames = 0;
  for (; frames < 100 && recording.video->isReady(); ++frames) {
    ASSERT_TRUE(recording.video->append(videoSample(image, frames / double(kFps))));
  }
  ASSERT_FALSE(recording.video->isReady());
  // Three seconds of sound in 10 ms pieces, far faster than the video encodes.
  for (int64_t start = 0; start < 3 * 48000; start += 480) {
    ASSERT_TRUE(recording.audio->isReady()) << start;
    ASSERT_TRUE(recording.audio->append(sineSample(start, 480))) << start;
  }
  ASSERT_TRUE(recording.finish());
  EXPECT_EQ(recording.writer->status(), platform::WriterStatus::completed);
}

TEST(Mp4MediaWriter, WithoutSoundTheAudioTrackIsSilenceAsLongAsTheVideo) {
  test::ScratchFolder directory;
  const std::string path = directory.file("silent.mp4");
  Recording recording = Recording::start(path);
  ASSERT_TRUE(recording.writer);
  record(recording, regularFrameTimes(2.0), [](int64_t) { return false; });
  ASSERT_TRUE(recording.finish());
  EXPECT_EQ(recording.writer->status(), platform::WriterStatus::completed);

  const auto probed = test::probeStreams(path);
  const auto* video = streamOfType(probed, "video");
  const auto* audio = streamOfType(probed, "audio");
  ASSERT_TRUE(video && audio) << probed.dump();
  EXPECT_EQ((*audio)["codec_name"], "aac");
  EXPECT_EQ((*audio)["sample_rate"], "48000");
  EXPECT_EQ((*audio)["channels"], 2);
  EXPECT_NEAR(seconds((*audio)["duration"]), seconds((*video)["duration"]), 0.05);
  EXPECT_NEAR(seconds((*video)["duration"]), 2.0, 0.05);
  EXPECT_LT(maxVolume(path), -80.0);
  EXPECT_EQ(test::decodeErrors(path), "");
}

TEST(Mp4MediaWriter, AGapInTheAudioBecomesSilenceInItsPlace) {
  test::ScratchFolder directory;
  const std::string path = directory.file("gap.mp4");
  Recording recording = Recording::start(path);
  ASSERT_TRUE(recording.writer);
  // Sound from 0 to 0.5 s and from 1.2 s to 2 s; nothing arrives in between.
  record(recording, regularFrameTimes(2.0),
         [](int64_t sample) { return sample < 24000 || sample >= 57600; });
  ASSERT_TRUE(recording.finish());

  std::string report;
  run({"ffmpeg", "-v", "info", "-i", path, "-map", "0:a", "-af",
       "silencedetect=noise=-50dB:duration=0.2", "-f", "null", "-"},
      &report);
  std::smatch start, end;
  ASSERT_TRUE(std::regex_search(report, start, std::regex("silence_start: ([0-9.]+)"))) << report;
  ASSERT_TRUE(std::regex_search(report, end, std::regex("silence_end: ([0-9.]+)"))) << report;
  EXPECT_NEAR(std::stod(start[1]), 0.5, 0.03);
  EXPECT_NEAR(std::stod(end[1]), 1.2, 0.03);
}

TEST(Mp4MediaWriter, AnExistingFileIsRefusedAndLeftUntouched) {
  test::ScratchFolder directory;
  const std::string path = directory.file("taken.mp4");
  std::ofstream(path) << "an earlier recording";
  auto writer = open(path);
  ASSERT_FALSE(writer);
  const platform::Error& error = writer.error();
  EXPECT_NE(error.description.find(path), std::string::npos) << error.description;
  EXPECT_NE(error.description.find("already exists"), std::string::npos) << error.description;
  std::ifstream kept(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "an earlier recording");

  // A link is never followed, not even to a file that does not exist yet.
  const std::string link = directory.file("link.mp4");
  const std::string target = directory.file("target.mp4");
  std::filesystem::create_symlink(target, link);
  EXPECT_FALSE(open(link));
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(Mp4MediaWriter, AnUnwritablePathGivesTheSystemsReason) {
  test::ScratchFolder directory;
  std::ofstream(directory.file("plain-file")) << "x";
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {directory.file("missing/recording.mp4"), "No such file or directory"},
      {directory.file("plain-file/recording.mp4"), "Not a directory"},
  };
  for (const auto& unwritable : cases) {
    auto writer = open(unwritable.path);
    ASSERT_FALSE(writer) << unwritable.path;
    const platform::Error& error = writer.error();
    EXPECT_NE(error.description.find(unwritable.path), std::string::npos) << error.description;
    EXPECT_NE(error.description.find(unwritable.reason), std::string::npos) << error.description;
  }
}

TEST(Mp4MediaWriter, AFullQueueIsNotReadyAndDrainsAgain) {
  test::ScratchFolder directory;
  Recording recording = Recording::start(directory.file("busy.mp4"), 1920, 1080);
  ASSERT_TRUE(recording.writer);
  recording.writer->startSession(hostTime(0));
  // Appending only queues, far faster than 1080p noise encodes; past the
  // first seconds, whose queue is deeper.
  auto image = noiseFrame(1, 1920, 1080);
  bool becameBusy = false;
  for (int index = 0; index < 1000 && !becameBusy; ++index) {
    recording.video->append(videoSample(image, 10 + index / double(kFps)));
    becameBusy = !recording.video->isReady();
  }
  EXPECT_TRUE(becameBusy);
  EXPECT_TRUE(Recording::append(*recording.video, videoSample(image, 100.0)));
  ASSERT_TRUE(recording.finish());
  EXPECT_EQ(recording.writer->status(), platform::WriterStatus::completed);
}

TEST(Mp4MediaWriter, RepeatsOfOneImageQueueDeeperThanDistinctImages) {
  test::ScratchFolder directory;
  Recording recording = Recording::start(directory.file("queue.mp4"), 1920, 1080);
  ASSERT_TRUE(recording.writer);
  recording.writer->startSession(hostTime(0));
  std::vector<std::shared_ptr<platform::FrameImage>> images;
  for (unsigned seed = 0; seed < 6; ++seed) images.push_back(noiseFrame(seed, 1920, 1080));
  std::vector<std::weak_ptr<platform::FrameImage>> held(images.begin(), images.end());
  // Of the images handed over so far, those still alive.
  const auto imagesHeld = [&](size_t handedOver) {
    return std::count_if(held.begin(), held.begin() + static_cast<long>(handedOver),
                         [](const auto& image) { return !image.expired(); });
  };

  // A still screen: one image again and again, far faster than it encodes,
  // is taken for 0.8 s of frames, far more than the three distinct images.
  constexpr int kRepeats = kFps * 8 / 10;
  for (int index = 0; index < kRepeats; ++index) {
    ASSERT_TRUE(recording.video->isReady()) << index;
    ASSERT_TRUE(recording.video->append(videoSample(images[0], index / double(kFps)))) << index;
  }
  images[0].reset();
  // A busy screen: the writer never holds more than three images.
  for (size_t index = 1; index < images.size(); ++index) {
    ASSERT_TRUE(Recording::append(
        *recording.video,
        videoSample(std::move(images[index]), (kRepeats + index) / double(kFps))));
    EXPECT_LE(imagesHeld(index + 1), 3) << index;
  }
  ASSERT_TRUE(recording.finish());
  EXPECT_EQ(recording.writer->status(), platform::WriterStatus::completed);
}

// The encoder's first key frame and refining frames take what seconds of
// frames take later: the queue holds the start's frames while it works,
// rather than dropping them, and holds later frames no deeper than before.
TEST(Mp4MediaWriter, TheFirstSecondsWaitForABusyEncoderInsteadOfBeingDropped) {
  test::ScratchFolder directory;
  const std::string path = directory.file("start.mp4");
  Recording recording = Recording::start(path);
  ASSERT_TRUE(recording.writer);
  recording.writer->startSession(hostTime(0));
  // A still screen, handed over far faster than its first frame encodes.
  const auto image = noiseFrame(3, kWidth, kHeight);
  constexpr int kStartFrames = 3 * kFps;
  for (int index = 0; index < kStartFrames; ++index) {
    ASSERT_TRUE(recording.video->isReady()) << index;
    ASSERT_TRUE(recording.video->append(videoSample(image, index / double(kFps)))) << index;
  }
  // Once the start is over, the queue takes no more than before while it
  // still holds most of the start's frames.
  EXPECT_TRUE(Recording::append(*recording.video, videoSample(image, 3.5)));
  EXPECT_FALSE(recording.video->isReady()) << "later frames queue as deep as ever";
  ASSERT_TRUE(recording.finish());
  EXPECT_EQ(recording.writer->status(), platform::WriterStatus::completed);
  EXPECT_EQ(test::videoFrameTimes(path).size(), size_t(kStartFrames + 1));
  EXPECT_EQ(test::decodeErrors(path), "");
}

TEST(Mp4MediaWriter, UnusableSamplesAreRefused) {
  test::ScratchFolder directory;
  Recording recording = Recording::start(directory.file("refusals.mp4"));
  ASSERT_TRUE(recording.writer);
  auto image = movingFrame(0);
  // Nothing is taken before the session starts.
  EXPECT_FALSE(recording.video->append(videoSample(image, 0.0)));
  recording.writer->startSession(hostTime(0));
  ASSERT_TRUE(recording.video->append(videoSample(image, 0.5)));

  MediaSample withoutPixels = videoSample(image, 1.0);
  withoutPixels.image = nullptr;
  MediaSample withoutTime = videoSample(image, 1.0);
  withoutTime.timing.reset();
  MediaSample withoutAudio = sineSample(0, 480);
  withoutAudio.audio = nullptr;
  const struct {
    const char* what;
    platform::WriterTrack& input;
    MediaSample sample;
  } refused[] = {
      {"no pixels", *recording.video, withoutPixels},
      {"no time", *recording.video, withoutTime},
      {"same time as the previous frame", *recording.video, videoSample(image, 0.5)},
      {"within a tick (1/90000 s) of the previous frame", *recording.video,
       videoSample(image, 0.500004)},
      {"before the previous frame", *recording.video, videoSample(image, 0.4)},
      {"no audio", *recording.audio, withoutAudio},
  };
  for (const auto& sample : refused) {
    EXPECT_FALSE(sample.input.append(sample.sample)) << sample.what;
  }
  EXPECT_TRUE(recording.video->append(videoSample(image, 0.6)));
  ASSERT_TRUE(recording.finish());
  EXPECT_EQ(recording.writer->status(), platform::WriterStatus::completed);
}

TEST(Mp4MediaWriter, AWriteErrorFailsTheWriterAndLaterAppendsAreRefused) {
  test::ScratchFolder directory;
  const std::string path = directory.file("full.mp4");
  // A file size limit stands for a full disk: writes past it fail (EFBIG).
  signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  getrlimit(RLIMIT_FSIZE, &previous);
  rlimit limited = previous;
  limited.rlim_cur = 4 * 1024 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

  Recording recording = Recording::start(path);
  ASSERT_TRUE(recording.writer);
  recording.writer->startSession(hostTime(0));
  const auto writing = [&] {
    return recording.writer->status() == platform::WriterStatus::writing;
  };
  for (int index = 0; index < 600 && writing(); ++index) {
    for (int wait = 0; wait < 10'000 && writing() && !recording.video->isReady(); ++wait) {
      std::this_thread::sleep_for(1ms);
    }
    recording.video->append(videoSample(noiseFrame(index, kWidth, kHeight), index / double(kFps)));
  }
  for (int wait = 0; wait < 10'000 && writing(); ++wait) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(recording.writer->status(), platform::WriterStatus::failed);
  EXPECT_FALSE(recording.video->isReady());
  EXPECT_FALSE(recording.video->append(videoSample(movingFrame(0), 100.0)));
  EXPECT_FALSE(recording.audio->append(sineSample(0, 480)));
  ASSERT_TRUE(recording.finish());
  setrlimit(RLIMIT_FSIZE, &previous);
  EXPECT_EQ(recording.writer->status(), platform::WriterStatus::failed);
  ASSERT_TRUE(recording.writer->error());
  EXPECT_NE(recording.writer->error()->description.find(path), std::string::npos)
      << recording.writer->error()->description;
  EXPECT_NE(recording.writer->error()->description.find("File too large"), std::string::npos)
      << recording.writer->error()->description;
  // What was written before the failure plays.
  EXPECT_GT(test::videoFrameTimes(path).size(), 10u);
  EXPECT_EQ(test::decodeErrors(path), "");
}

TEST(Mp4MediaWriter, AWriterDroppedUnfinishedStillLeavesAPlayableFile) {
  test::ScratchFolder directory;
  const std::string path = directory.file("dropped.mp4");
  {
    Recording recording = Recording::start(path);
    ASSERT_TRUE(recording.writer);
    recording.writer->startSession(hostTime(0));
    for (int index = 0; index < kFps; ++index) {
      ASSERT_TRUE(Recording::append(*recording.video,
                                    videoSample(movingFrame(index), index / double(kFps))));
    }
  }
  EXPECT_EQ(test::probeStreams(path)["streams"].size(), 2u);
  EXPECT_EQ(test::decodeErrors(path), "");

  // A writer given no sample leaves no file.
  const std::string unused = directory.file("unused.mp4");
  ASSERT_TRUE(open(unused));
  EXPECT_FALSE(std::filesystem::exists(unused));
}

TEST(Mp4MediaWriter, TracksItCannotEncodeAsAskedAreRefusedWithoutAFile) {
  test::ScratchFolder directory;
  const std::string path = directory.file("refusing.mp4");
  using platform::WriterErrorCode;
  const struct {
    const char* name;
    platform::VideoSettings video;
    platform::AudioSettings audio;
    WriterErrorCode code;
  } cases[] = {
      {"odd width", settingsAt(kWidth + 1).video, settingsAt().audio,
       WriterErrorCode::videoSettingsRefused},
      {"no height", settingsAt(kWidth, 0).video, settingsAt().audio,
       WriterErrorCode::videoSettingsRefused},
      {"44.1 kHz", settingsAt().video, {44100, 2, 192000}, WriterErrorCode::audioSettingsRefused},
      {"mono", settingsAt().video, {48000, 1, 192000}, WriterErrorCode::audioSettingsRefused},
      {"128 kb/s", settingsAt().video, {48000, 2, 128000}, WriterErrorCode::audioSettingsRefused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto opened = makeMp4MediaWriters(linkedCodecServicesAccess())->open(path, {c.video, c.audio});
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().domain, platform::kWriterErrorDomain);
    EXPECT_EQ(opened.error().code, static_cast<long>(c.code));
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

TEST(Mp4MediaWriter, ACancelledWriterRemovesItsFileWhateverItHolds) {
  test::ScratchFolder directory;
  const std::string path = directory.file("cancelled.mp4");
  Recording recording = Recording::start(path);
  ASSERT_TRUE(recording.writer);
  record(recording, regularFrameTimes(1.0), [](int64_t) { return true; });
  // A fragment with samples reaches the file while the encoder catches up.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::filesystem::file_size(path) < 10'000 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_GE(std::filesystem::file_size(path), 10'000u);

  // Still held, as a failed start holds it until it returns.
  recording.writer->cancel();
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(recording.writer->status(), platform::WriterStatus::cancelled);
  EXPECT_FALSE(recording.video->append(videoSample(movingFrame(0), 2.0)));

  // Nothing blocks a new recording at the same path.
  auto again = open(path);
  EXPECT_TRUE(again) << (again ? "" : again.error().description);
}

// The path is free at the start, but a file appears there before the
// recording's first fragment: it is never replaced, and the writer says why
// it fails.
TEST(Mp4MediaWriter, AFileThatAppearsAtThePathIsNeverReplaced) {
  for (const bool cancelled : {false, true}) {
    SCOPED_TRACE(cancelled ? "cancelled" : "finished");
    test::ScratchFolder directory;
    const std::string path = directory.file("appeared.mp4");
    Recording recording = Recording::start(path);
    ASSERT_TRUE(recording.writer);
    std::ofstream(path) << "someone else's file";
    recording.writer->startSession(hostTime(0));
    const auto writing = [&] {
      return recording.writer->status() == platform::WriterStatus::writing;
    };
    for (int index = 0; index < kFps && writing(); ++index) {
      for (int wait = 0; wait < 10'000 && writing() && !recording.video->isReady(); ++wait) {
        std::this_thread::sleep_for(1ms);
      }
      recording.video->append(videoSample(movingFrame(index), index / double(kFps)));
    }
    if (cancelled) {
      recording.writer->cancel();
    } else {
      ASSERT_TRUE(recording.finish());
      EXPECT_EQ(recording.writer->status(), platform::WriterStatus::failed);
      ASSERT_TRUE(recording.writer->error());
      EXPECT_EQ(recording.writer->error()->description,
                "Cannot create " + path +
                    ": a file already exists there (a recording never overwrites a file)");
    }
    recording = {};
    std::ifstream kept(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "someone else's file");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path()), {}), 1);
  }
}

TEST(Mp4MediaWriter, TheCompletionMayHoldTheLastReference) {
  test::ScratchFolder directory;
  const std::string path = directory.file("last-reference.mp4");
  Recording recording = Recording::start(path);
  ASSERT_TRUE(recording.writer);
  record(recording, regularFrameTimes(0.5), [](int64_t) { return true; });
  std::promise<platform::WriterStatus> completed;
  auto writer = std::move(recording.writer);
  recording = {};
  // As the recorder does: the completion keeps the writer alive, and is then
  // dropped on the writer's own thread.
  writer->finish(
      [writer, &completed](platform::Result<void>) { completed.set_value(writer->status()); });
  writer.reset();
  auto status = completed.get_future();
  ASSERT_EQ(status.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(status.get(), platform::WriterStatus::completed);
  EXPECT_EQ(test::decodeErrors(path), "");
}

}  // namespace
}  // namespace qc::linux_desktop
