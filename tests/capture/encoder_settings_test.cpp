#include "capture/encoder_settings.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "engine_fixture.h"

namespace qc {
namespace {

struct SettingsCase {
  uint64_t width;
  uint64_t height;
  int64_t fps;
  int64_t bitRate;
  int64_t keyFrameInterval;
};

TEST(CaptureVideoSettings, BitRateAndKeyFrameIntervalFollowSizeAndFrameRate) {
  const SettingsCase cases[] = {
      {1920, 1080, 60, 20000000, 120},     // floor
      {3840, 2160, 60, 34836480, 120},     //
      {3840, 2160, 30, 20000000, 60},      // raw 17418240 is below the floor
      {3024, 1964, 120, 49888742, 240},    // raw 49888742.4
      {3024, 1964, 24, 20000000, 60},      //
      {7680, 4320, 60, 100000000, 120},    // ceiling
      {2880, 1800, 60, 21772800, 120},     //
      {1920, 1080, 0, 20000000, 60},       // fps 0 counts as 1 in the bit rate
      {1920, 1080, -5, 20000000, 60},      //
      {0, 0, 60, 20000000, 120},           // sizes below 1 count as 1
      {100000, 100000, 1, 100000000, 60},  //
      // Twice these is past 64 bits: the interval saturates.
      {1920, 1080, int64_t{1} << 62, 100000000, INT64_MAX},
      {1920, 1080, INT64_MAX, 100000000, INT64_MAX},
      {1920, 1080, INT64_MIN, 20000000, 60},
  };
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "@" << c.fps);
    const platform::VideoSettings settings = CaptureVideoSettings(c.width, c.height, c.fps);
    EXPECT_EQ(settings.width, c.width);
    EXPECT_EQ(settings.height, c.height);
    EXPECT_EQ(settings.compression.averageBitRate, c.bitRate);
    EXPECT_EQ(settings.compression.expectedSourceFrameRate, c.fps);
    EXPECT_EQ(settings.compression.maxKeyFrameInterval, c.keyFrameInterval);
  }
}

using WriterStep = test::EngineTest;

// The engine records at the rate a recording can keep, says so once where
// that is not the one asked for, and hands the same rate to the stream, the
// encoder and the bit rate.
TEST_F(WriterStep, AnyFrameRateBecomesOneTheRecordingKeeps) {
  const struct {
    int64_t fps;
    int32_t rate;
    std::string notice;  // empty: none
  } cases[] = {
      {1, 1, ""},
      {30, 30, ""},
      {120, 120, ""},
      {121, 120, "fps 121 is faster than a recording can keep; recording at 120 fps"},
      {200000, 120, "fps 200000 is faster than a recording can keep; recording at 120 fps"},
      // 32 bits of it would be 30.
      {(int64_t{1} << 32) + 30, 120,
       "fps 4294967326 is faster than a recording can keep; recording at 120 fps"},
      {INT64_MAX, 120,
       "fps 9223372036854775807 is faster than a recording can keep; recording at 120 fps"},
      {0, 60, "fps 0 is no frame rate; recording at 60 fps"},
      {-5, 60, "fps -5 is no frame rate; recording at 60 fps"},
      {INT64_MIN, 60, "fps -9223372036854775808 is no frame rate; recording at 60 fps"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fps);
    newErr();
    EngineOptions options = test::defaultOptions();
    options.fps = c.fps;
    startRecording(options);
    EXPECT_EQ(stream()->configuration.frameInterval, platform::MediaTime::make(1, c.rate));
    const platform::VideoSettings& video = writer()->settings.video;
    EXPECT_EQ(video.compression.expectedSourceFrameRate, c.rate);
    EXPECT_EQ(video.compression.maxKeyFrameInterval, std::max<int64_t>(2 * c.rate, 60));
    EXPECT_EQ(video.compression.averageBitRate, captureBitRate(1920, 1080, c.rate));
    const std::string log = newErr();
    const size_t notice = log.find("[CaptureEngine] " + c.notice + "\n");
    if (c.notice.empty()) {
      EXPECT_EQ(log.find(" is no frame rate"), std::string::npos) << log;
      EXPECT_EQ(log.find(" is faster than"), std::string::npos) << log;
    } else {
      ASSERT_NE(notice, std::string::npos) << log;
      EXPECT_EQ(log.find("recording at ", notice + c.notice.size()), std::string::npos) << log;
    }
  }
}

TEST_F(WriterStep, OpensTheFileWithBothTracks) {
  EngineOptions options = test::defaultOptions();
  options.outputPath = "/tmp/out file.mp4";
  options.fps = 30;
  startRecording(options);
  auto simWriter = writer();
  EXPECT_EQ(simWriter->path, "/tmp/out file.mp4");
  EXPECT_EQ(simWriter->status(), platform::WriterStatus::writing);
  const platform::VideoSettings& video = simWriter->settings.video;
  EXPECT_EQ(video.width, 1920u);
  EXPECT_EQ(video.height, 1080u);
  EXPECT_EQ(video.compression.expectedSourceFrameRate, 30);
  EXPECT_EQ(simWriter->settings.audio.sampleRate, 48000);
  EXPECT_EQ(simWriter->settings.audio.channels, 2);
  EXPECT_EQ(simWriter->settings.audio.bitRate, 192000);
  EXPECT_TRUE(simWriter->sessionStarts().empty());  // the first frame begins the session
}

// A recording whose file cannot be written would never start; the parent
// hears so at once rather than at the stop.
TEST_F(WriterStep, AWriterThatCannotStartFailsTheStartWithItsErrorAndLeavesNoFile) {
  platform.writers.script.startFails = true;
  const EngineOptions options = test::defaultOptions();
  const auto result = start(options);
  ASSERT_TRUE(result && *result);
  EXPECT_EQ((*result)->domain, "SimMediaWriter");
  EXPECT_EQ((*result)->description, "The writer cannot start at " + options.outputPath);
  EXPECT_TRUE(platform.writers.opened().empty());
  EXPECT_FALSE(platform.writers.files->exists(options.outputPath));
  EXPECT_TRUE(noStreamRan());
  EXPECT_EQ(err().find("Recording started"), std::string::npos);
}

}  // namespace
}  // namespace qc
