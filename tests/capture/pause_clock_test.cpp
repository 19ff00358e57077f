#include "capture/pause_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>

#include "engine_fixture.h"

namespace qc {
namespace {

using test::completeFrame;
using test::seconds;

// Each completed pause cuts its length in whole frames, less one.
TEST(PauseClock, OnlyCompletedPausesAddToTheOffset) {
  const struct {
    const char* name;
    std::function<void(PauseClock&, sim::SimHostClock&)> steps;
    int fps;
    int64_t framesCut;
    bool paused;
  } cases[] = {
      {"resume without pause",
       [](PauseClock& p, sim::SimHostClock& c) {
         c.advanceSeconds(1);
         p.resume();
       },
       60, 0, false},
      {"pause, pause, resume counts from the first pause",
       [](PauseClock& p, sim::SimHostClock& c) {
         p.pause();
         c.advanceSeconds(1);
         p.pause();
         c.advanceSeconds(2);
         p.resume();
       },
       60, 179, false},
      {"an open pause adds nothing yet",
       [](PauseClock& p, sim::SimHostClock& c) {
         p.pause();
         c.advanceSeconds(4);
       },
       60, 0, true},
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
       60, 119 + 179, false},
      {"1.02 s at 24 fps is 24.48 frames",
       [](PauseClock& p, sim::SimHostClock& c) {
         p.pause();
         c.advanceSeconds(1.02);
         p.resume();
       },
       24, 23, false},
      {"1.02 s at 30 fps is 30.6 frames",
       [](PauseClock& p, sim::SimHostClock& c) {
         p.pause();
         c.advanceSeconds(1.02);
         p.resume();
       },
       30, 30, false},
      {"pauses of under a frame and a half cut nothing",
       [](PauseClock& p, sim::SimHostClock& c) {
         p.pause();
         c.advanceSeconds(0.024);
         p.resume();
         p.pause();
         c.advanceSeconds(0.01);
         p.resume();
       },
       60, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimHostClock clock;
    clock.setSeconds(10);
    PauseClock pauses(clock, FrameGrid(c.fps));
    c.steps(pauses, clock);
    const PauseSnapshot snapshot = pauses.snapshot();
    EXPECT_EQ(snapshot.pauseOffset, platform::MediaTime::make(c.framesCut, c.fps));
    EXPECT_EQ(snapshot.isPaused, c.paused);
  }
}

TEST(AdjustedSample, ShiftsACopyOnlyOnceThereIsAnOffset) {
  platform::MediaSample sample = completeFrame(10);
  EXPECT_FALSE(adjustedSample(sample, platform::MediaTime::zero()));
  EXPECT_FALSE(adjustedSample(sample, platform::MediaTime::make(0, 600)));
  platform::MediaSample untimed = sample;
  untimed.timing.reset();
  EXPECT_FALSE(adjustedSample(untimed, seconds(1)));

  sample.timing->decodeTime = seconds(10);
  const auto shifted = adjustedSample(sample, seconds(1));
  ASSERT_TRUE(shifted);
  EXPECT_EQ(shifted->presentationTime(), seconds(9));
  EXPECT_EQ(shifted->timing->decodeTime, seconds(9));
  EXPECT_EQ(shifted->timing->duration, sample.timing->duration);
  EXPECT_EQ(shifted->image, sample.image);
  EXPECT_EQ(sample.presentationTime(), seconds(10));  // the delivered sample stays

  sample.timing->decodeTime = platform::MediaTime::invalid();
  EXPECT_FALSE(adjustedSample(sample, seconds(1))->timing->decodeTime.isValid());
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

  platform::MediaSample frame = completeFrame(100);
  frame.timing->decodeTime = seconds(100);
  platform::MediaSample undecoded = completeFrame(100.5);
  undecoded.timing->decodeTime = platform::MediaTime::invalid();
  deliver(frame);
  deliver(undecoded);
  deliver(test::idleFrame(101));
  play(test::audioSample(100.25));

  // Each pause cuts its whole frames less one: 119 and 179 at 60 fps.
  const platform::MediaTime cut = platform::MediaTime::make(298, 60);
  const auto video = videoTrack()->appended();
  ASSERT_EQ(video.size(), 4u);
  EXPECT_EQ(video[1].presentationTime(), platform::subtract(seconds(100), cut));
  EXPECT_EQ(video[1].timing->decodeTime, platform::subtract(seconds(100), cut));
  EXPECT_EQ(video[1].timing->duration, platform::MediaTime::make(1, 60));
  EXPECT_EQ(video[1].image, frame.image);
  EXPECT_EQ(video[2].presentationTime(), platform::subtract(seconds(100.5), cut));
  EXPECT_FALSE(video[2].timing->decodeTime.isValid());
  // Synthetic, from the idle sample.
  EXPECT_EQ(video[3].presentationTime(), platform::subtract(seconds(101), cut));
  EXPECT_NE(err().find("first synthetic frame written at pts=96.033\n"), std::string::npos);
  const auto audio = audioTrack()->appended();
  ASSERT_EQ(audio.size(), 1u);
  EXPECT_EQ(audio[0].presentationTime(), platform::subtract(seconds(100.25), cut));
}

TEST_F(PauseTest, APauseBeforeTheFirstFrameMovesTheSessionStart) {
  startRecording();
  pauseFor(2);
  deliver(completeFrame(20));
  deliver(test::idleFrame(20));
  const platform::MediaTime start =
      platform::subtract(seconds(20), platform::MediaTime::make(119, 60));
  EXPECT_EQ(writer()->sessionStarts(), std::vector<platform::MediaTime>{start});
  EXPECT_EQ(videoTrack()->appended().at(0).presentationTime(), start);
}

TEST_F(PauseTest, WhilePausedNothingIsCountedOrWritten) {
  startRecording();
  deliver(completeFrame(10));
  const std::string before = err();
  engine->pause();
  deliver(completeFrame(10.1));
  deliver(test::idleFrame(10.2));
  deliver(test::screenSample(platform::FrameStatus{9}, 10.3));
  play(test::audioSample(10.4));
  EXPECT_EQ(err(), before);
  stopAndWait();
  EXPECT_NE(err().find("finalizing — written=1 complete=1 idle=0 synthetic=0 dropped=0 "),
            std::string::npos);
  EXPECT_EQ(videoTrack()->appended().size(), 1u);
  EXPECT_TRUE(audioTrack()->appended().empty());
}

// Frames are made on another thread while this thread pauses and resumes.
// The clock moves only inside pauses, half a second each, which cut 29
// frames each: frame i made after k pauses is stamped 10 + k/2 + i/60 s, and
// belongs at 10 + (i + k)/60 s after the cut, later than every frame made
// before it. Whenever it is handled, it is either discarded or shifted by at
// least the k pauses' cut, so it is never written later than that. A frame
// that saw a resume's cleared flag with the old offset would come out 29
// frames late.
TEST_F(PauseTest, EveryFrameIsShiftedByTheWholeOffsetOfItsTime) {
  startRecording();
  std::map<const platform::FrameImage*, int64_t> belongsInSlot;
  std::atomic<bool> done{false};
  std::thread producer([&] {
    for (int i = 0; i < 1000; ++i) {
      platform::MediaSample frame = completeFrame(0);
      const platform::MediaTime now = platform.clock.now();
      frame.timing->presentationTime = platform::add(now, platform::MediaTime::make(i, 60));
      frame.timing->decodeTime = frame.timing->presentationTime;
      const int64_t pauses = std::llround((now.seconds() - 10) * 2);
      belongsInSlot[frame.image.get()] = i + pauses;
      stream()->deliver(frame);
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
  stopAndWait();

  const auto appended = videoTrack()->appended();
  ASSERT_FALSE(appended.empty());
  EXPECT_NE(err().find("finalizing — written=" + std::to_string(appended.size()) + " "),
            std::string::npos);
  for (const platform::MediaSample& frame : appended) {
    const double slot = platform::subtract(frame.presentationTime(), seconds(10)).seconds() * 60;
    ASSERT_NEAR(slot, std::round(slot), 1e-6);
    ASSERT_LE(std::llround(slot), belongsInSlot.at(frame.image.get()));
    ASSERT_EQ(frame.timing->decodeTime, frame.presentationTime());
  }
}

}  // namespace
}  // namespace qc
