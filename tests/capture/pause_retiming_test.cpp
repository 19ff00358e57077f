#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine_fixture.h"

namespace qc {
namespace {

constexpr auto kAudio = platform::kStreamOutputAudio;
using test::completeFrame;
using test::seconds;

class PauseTest : public test::EngineTest {
 protected:
  void SetUp() override { platform.clock.setSeconds(10); }
  void pauseFor(double span) {
    engine->pause();
    platform.clock.advanceSeconds(span);
    engine->resume();
  }
};

TEST_F(PauseTest, OnlyCompletedPausesAddToTheOffset) {
  const struct {
    const char* name;
    std::function<void(CaptureEngine&, sim::SimHostClock&)> steps;
    double offset;
    bool paused;
  } cases[] = {
      {"resume without pause",
       [](CaptureEngine& e, sim::SimHostClock& c) {
         c.advanceSeconds(1);
         e.resume();
       },
       0, false},
      {"pause, pause, resume counts from the first pause",
       [](CaptureEngine& e, sim::SimHostClock& c) {
         e.pause();
         c.advanceSeconds(1);
         e.pause();
         c.advanceSeconds(2);
         e.resume();
       },
       3, false},
      {"an open pause adds nothing yet",
       [](CaptureEngine& e, sim::SimHostClock& c) {
         e.pause();
         c.advanceSeconds(4);
       },
       0, true},
      {"2 s and 3 s",
       [](CaptureEngine& e, sim::SimHostClock& c) {
         e.pause();
         c.advanceSeconds(2);
         e.resume();
         c.advanceSeconds(10);
         e.pause();
         c.advanceSeconds(3);
         e.resume();
         e.resume();
       },
       5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    makeEngine();
    c.steps(*engine, platform.clock);
    EXPECT_EQ(engine->pauseOffset(), seconds(c.offset));
    EXPECT_EQ(engine->isPaused(), c.paused);
    EXPECT_EQ(engine->pauseStart().isValid(), c.paused);
  }
}

TEST_F(PauseTest, SamplesAfterTheResumesAreShiftedBackByThePausedTime) {
  startRecording();
  deliver(completeFrame(10));
  pauseFor(2);
  platform.clock.advanceSeconds(10);
  pauseFor(3);
  ASSERT_EQ(engine->pauseOffset(), seconds(5));

  platform::SampleBuffer frame = completeFrame(100);
  frame.timing->decodeTime = seconds(100);
  platform::SampleBuffer undecoded = completeFrame(100.5);
  undecoded.timing->decodeTime = platform::MediaTime::invalid();
  deliver(frame);
  deliver(undecoded);
  deliver(test::idleFrame(101));
  deliver(test::audioSample(100.25), kAudio);

  const auto video = videoInput()->appended();
  ASSERT_EQ(video.size(), 4u);
  EXPECT_EQ(video[1].presentationTime(), seconds(95));
  EXPECT_EQ(video[1].timing->decodeTime, seconds(95));
  EXPECT_EQ(video[1].timing->duration, platform::MediaTime::make(1, 60));
  EXPECT_EQ(video[1].pixelBuffer, frame.pixelBuffer);
  EXPECT_EQ(video[2].presentationTime(), seconds(95.5));
  EXPECT_FALSE(video[2].timing->decodeTime.isValid());
  EXPECT_EQ(video[3].presentationTime(), seconds(96));  // synthetic, from the idle sample
  EXPECT_NE(err().find("first synthetic frame written at pts=96.000\n"), std::string::npos);
  const auto audio = audioInput()->appended();
  ASSERT_EQ(audio.size(), 1u);
  EXPECT_EQ(audio[0].presentationTime(), seconds(95.25));
}

TEST_F(PauseTest, BeforeAnyPauseSamplesAreUsedAsDelivered) {
  const platform::SampleBuffer sample = completeFrame(10);
  EXPECT_FALSE(CaptureEngine::adjustedSampleBuffer(sample, platform::MediaTime::zero()));
  EXPECT_FALSE(CaptureEngine::adjustedSampleBuffer(sample, platform::MediaTime::make(0, 600)));
  platform::SampleBuffer untimed = sample;
  untimed.timing.reset();
  EXPECT_FALSE(CaptureEngine::adjustedSampleBuffer(untimed, seconds(1)));
  const auto shifted = CaptureEngine::adjustedSampleBuffer(sample, seconds(1));
  ASSERT_TRUE(shifted);
  EXPECT_EQ(shifted->presentationTime(), seconds(9));
  EXPECT_EQ(shifted->pixelBuffer, sample.pixelBuffer);
}

TEST_F(PauseTest, APauseBeforeTheFirstFrameMovesTheSessionStart) {
  startRecording();
  pauseFor(2);
  deliver(completeFrame(20));
  EXPECT_EQ(writer()->sessionStarts(), std::vector<platform::MediaTime>{seconds(18)});
  EXPECT_EQ(videoInput()->appended().at(0).presentationTime(), seconds(18));
}

TEST_F(PauseTest, WhilePausedNothingIsCountedOrWritten) {
  startRecording();
  deliver(completeFrame(10));
  const std::string before = err();
  engine->pause();
  deliver(completeFrame(10.1));
  deliver(test::idleFrame(10.2));
  deliver(test::screenSample(9, 10.3));
  deliver(test::audioSample(10.4), kAudio);
  EXPECT_EQ(err(), before);
  EXPECT_EQ(engine->framesComplete(), 1u);
  EXPECT_EQ(engine->framesIdle(), 0u);
  EXPECT_EQ(engine->framesWritten(), 1u);
  EXPECT_EQ(videoInput()->appended().size(), 1u);
  EXPECT_TRUE(audioInput()->appended().empty());
}

// Pause and resume on this thread while the sample queue handles frames: the
// sample queue reads the pause state as one piece (ThreadSanitizer checks the rest).
TEST_F(PauseTest, PauseStateCrossesToTheSampleQueueWhole) {
  startRecording();
  deliver(completeFrame(10));
  std::atomic<bool> done{false};
  std::thread producer([&] {
    for (int i = 0; i < 400; ++i)
      stream()->deliver(completeFrame(10 + i * 0.001), platform::kStreamOutputScreen);
    done = true;
  });
  while (!done) pauseFor(0.5);
  producer.join();
  drainSamples();
  EXPECT_EQ(engine->framesWritten(), videoInput()->appended().size());
  EXPECT_EQ(engine->framesComplete(), engine->framesWritten());
  EXPECT_FALSE(engine->isPaused());
}

}  // namespace
}  // namespace qc
