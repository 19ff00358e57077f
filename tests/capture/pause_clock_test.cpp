#include "capture/pause_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "engine_fixture.h"

namespace qc {
namespace {

using test::completeFrame;
using test::seconds;

TEST(PauseClock, OnlyCompletedPausesAddToTheOffset) {
  const struct {
    const char* name;
    std::function<void(PauseClock&, sim::SimHostClock&)> steps;
    double offset;
    bool paused;
  } cases[] = {
      {"resume without pause",
       [](PauseClock& p, sim::SimHostClock& c) {
         c.advanceSeconds(1);
         p.resume();
       },
       0, false},
      {"pause, pause, resume counts from the first pause",
       [](PauseClock& p, sim::SimHostClock& c) {
         p.pause();
         c.advanceSeconds(1);
         p.pause();
         c.advanceSeconds(2);
         p.resume();
       },
       3, false},
      {"an open pause adds nothing yet",
       [](PauseClock& p, sim::SimHostClock& c) {
         p.pause();
         c.advanceSeconds(4);
       },
       0, true},
      {"2 s and 3 s",
       [](PauseClock& p, sim::SimHostClock& c) {
         p.pause();
         c.advanceSeconds(2);
         p.resume();
         c.advanceSeconds(10);
         p.pause();
         c.advanceSeconds(3);
         p.resume();
         p.resume();
       },
       5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimHostClock clock;
    clock.setSeconds(10);
    PauseClock pauses(clock);
    c.steps(pauses, clock);
    const PauseSnapshot snapshot = pauses.snapshot();
    EXPECT_EQ(snapshot.pauseOffset, seconds(c.offset));
    EXPECT_EQ(snapshot.isPaused, c.paused);
  }
}

TEST(AdjustedSampleBuffer, ShiftsACopyOnlyOnceThereIsAnOffset) {
  platform::SampleBuffer sample = completeFrame(10);
  EXPECT_FALSE(adjustedSampleBuffer(sample, platform::MediaTime::zero()));
  EXPECT_FALSE(adjustedSampleBuffer(sample, platform::MediaTime::make(0, 600)));
  platform::SampleBuffer untimed = sample;
  untimed.timing.reset();
  EXPECT_FALSE(adjustedSampleBuffer(untimed, seconds(1)));

  sample.timing->decodeTime = seconds(10);
  const auto shifted = adjustedSampleBuffer(sample, seconds(1));
  ASSERT_TRUE(shifted);
  EXPECT_EQ(shifted->presentationTime(), seconds(9));
  EXPECT_EQ(shifted->timing->decodeTime, seconds(9));
  EXPECT_EQ(shifted->timing->duration, sample.timing->duration);
  EXPECT_EQ(shifted->pixelBuffer, sample.pixelBuffer);
  EXPECT_EQ(sample.presentationTime(), seconds(10));  // the delivered sample stays

  sample.timing->decodeTime = platform::MediaTime::invalid();
  EXPECT_FALSE(adjustedSampleBuffer(sample, seconds(1))->timing->decodeTime.isValid());
}

class PauseTest : public test::EngineTest {
 protected:
  void SetUp() override { platform.clock.setSeconds(10); }
  void pauseFor(double span) {
    engine->pause();
    platform.clock.advanceSeconds(span);
    engine->resume();
  }
};

TEST_F(PauseTest, SamplesAfterTheResumesAreShiftedBackByThePausedTime) {
  startRecording();
  deliver(completeFrame(10));
  pauseFor(2);
  platform.clock.advanceSeconds(10);
  pauseFor(3);

  platform::SampleBuffer frame = completeFrame(100);
  frame.timing->decodeTime = seconds(100);
  platform::SampleBuffer undecoded = completeFrame(100.5);
  undecoded.timing->decodeTime = platform::MediaTime::invalid();
  deliver(frame);
  deliver(undecoded);
  deliver(test::idleFrame(101));
  play(test::audioSample(100.25));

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
  play(test::audioSample(10.4));
  EXPECT_EQ(err(), before);
  const PipelineStats counted = stats();
  EXPECT_EQ(counted.framesComplete, 1u);
  EXPECT_EQ(counted.framesIdle, 0u);
  EXPECT_EQ(counted.framesWritten, 1u);
  EXPECT_EQ(videoInput()->appended().size(), 1u);
  EXPECT_TRUE(audioInput()->appended().empty());
}

// Frames are made on another thread, stamped with the host clock, while this
// thread pauses and resumes. The clock moves only inside pauses, so a frame
// stamped 10 + k/2 s was made after the k-th pause began: whenever it is
// handled, it is either discarded or shifted by at least k pauses, and the
// file never runs past 10 s. A frame that saw a resume's cleared flag with the
// old offset would come out half a second late; one that saw a half-written
// offset would be off the half-second grid.
TEST_F(PauseTest, EveryFrameIsShiftedByTheWholeOffsetOfItsTime) {
  startRecording();
  std::map<const platform::PixelBuffer*, platform::MediaTime> stamped;
  std::atomic<bool> done{false};
  std::thread producer([&] {
    for (int i = 0; i < 1000; ++i) {
      platform::SampleBuffer frame = completeFrame(0);
      frame.timing->presentationTime = platform.clock.now();
      frame.timing->decodeTime = frame.timing->presentationTime;
      stamped[frame.pixelBuffer.get()] = frame.timing->presentationTime;
      stream()->deliver(frame, platform::kStreamOutputScreen);
    }
    done = true;
  });
  // Unpaused for a moment between pauses, so that some frames are handled
  // outside them.
  while (!done) {
    pauseFor(0.5);
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
  producer.join();
  drainSamples();

  const auto appended = videoInput()->appended();
  ASSERT_FALSE(appended.empty());
  EXPECT_EQ(stats().framesWritten, appended.size());
  const int64_t halfSecond = seconds(0.5).value;
  int64_t previousShift = 0;
  for (const platform::SampleBuffer& frame : appended) {
    const platform::MediaTime made = stamped.at(frame.pixelBuffer.get());
    const int64_t shift = platform::subtract(made, frame.presentationTime()).value;
    ASSERT_EQ(shift % halfSecond, 0) << "made at " << made.seconds();
    ASSERT_GE(shift, previousShift) << "made at " << made.seconds();
    ASSERT_LE(platform::compare(frame.presentationTime(), seconds(10)), 0)
        << "made at " << made.seconds() << ", written at " << frame.presentationTime().seconds();
    ASSERT_EQ(frame.timing->decodeTime, frame.presentationTime());
    previousShift = shift;
  }
}

}  // namespace
}  // namespace qc
