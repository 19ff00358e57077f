#include "capture/pause_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "engine_fixture.h"

namespace qc {
namespace {

using test::completeFrame;
using test::seconds;

// A resume is counted with its moment, once per pause.
TEST(PauseClock, EachResumeOfAPauseIsCountedWithItsMoment) {
  const struct {
    const char* name;
    std::function<void(PauseClock&, sim::SimHostClock&)> steps;
    uint64_t resumes;
    double resumedAt;  // 0: none
    bool paused;
  } cases[] = {
      {"resume without pause",
       [](PauseClock& p, sim::SimHostClock& c) {
         c.advanceSeconds(1);
         p.resume();
       },
       0, 0, false},
      {"pause, pause, resume, resume is one",
       [](PauseClock& p, sim::SimHostClock& c) {
         p.pause();
         c.advanceSeconds(1);
         p.pause();
         c.advanceSeconds(2);
         p.resume();
         c.advanceSeconds(1);
         p.resume();
       },
       1, 13, false},
      {"an open pause",
       [](PauseClock& p, sim::SimHostClock& c) {
         p.pause();
         c.advanceSeconds(4);
       },
       0, 0, true},
      {"two pauses, the second open",
       [](PauseClock& p, sim::SimHostClock& c) {
         p.pause();
         c.advanceSeconds(2);
         p.resume();
         c.advanceSeconds(10);
         p.pause();
       },
       1, 12, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimHostClock clock;
    clock.setSeconds(10);
    PauseClock pauses(clock);
    c.steps(pauses, clock);
    const PauseSnapshot snapshot = pauses.snapshot();
    EXPECT_EQ(snapshot.resumes, c.resumes);
    EXPECT_EQ(snapshot.resumedAt,
              c.resumedAt ? seconds(c.resumedAt) : platform::MediaTime::invalid());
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

// At 60 fps from 10 s. Two pauses, the first frame after them at 100 s: it
// takes slot 1, so the pauses cut 100 - 10 - 1/60 s, which every sample after
// them is moved back by, with its decode time if it has one.
TEST_F(PauseTest, SamplesAfterTheResumesAreShiftedBackByTheCut) {
  startRecording();
  deliver(completeFrame(10));
  pauseFor(2);
  platform.clock.advanceSeconds(10);
  pauseFor(3);

  platform.clock.setSeconds(100);
  play(test::audioSample(99.995));  // the resumed span's sound, until its first frame
  platform::MediaSample frame = completeFrame(100);
  frame.timing->decodeTime = seconds(100);
  platform::MediaSample undecoded = completeFrame(100.5);
  undecoded.timing->decodeTime = platform::MediaTime::invalid();
  deliver(frame);
  deliver(undecoded);
  deliver(test::idleFrame(101));

  const platform::MediaTime cut = platform::MediaTime::make(90 * 60 - 1, 60);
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
  EXPECT_NE(err().find("first synthetic frame written at pts=11.017\n"), std::string::npos);
  const auto audio = audioTrack()->appended();
  ASSERT_EQ(audio.size(), 1u);
  EXPECT_EQ(audio[0].presentationTime(), platform::subtract(seconds(99.995), cut));
}

// The file starts at the first frame after the pause, with no sound from
// before it.
TEST_F(PauseTest, APauseBeforeTheFirstFrameLeavesOutWhatCameBefore) {
  startRecording();
  play(test::audioSample(10));
  pauseFor(2);
  play(test::audioSample(11.995));  // half of it in the pause
  deliver(completeFrame(11.99));    // taken in the pause
  deliver(completeFrame(12.02));
  deliver(test::idleFrame(12.04));
  EXPECT_EQ(writer()->sessionStarts(), std::vector<platform::MediaTime>{seconds(12.02)});
  const auto video = videoTrack()->appended();
  ASSERT_EQ(video.size(), 2u);
  EXPECT_EQ(video[0].presentationTime(), seconds(12.02));
  EXPECT_EQ(audioTrack()->appended().size(), 0u);
}

// The screen changes in a pause and then stands still: an idle tick after the
// resume repeats the image taken in the pause, whenever it was handled.
TEST_F(PauseTest, AStillScreenAfterAResumeShowsWhatThePauseLeftOnIt) {
  for (const bool handledInThePause : {true, false}) {
    SCOPED_TRACE(handledInThePause ? "handled in the pause" : "handled after the resume");
    platform.clock.setSeconds(10);
    startRecording();
    deliver(completeFrame(10));
    engine->pause();
    const platform::MediaSample changed = completeFrame(10.5);
    if (handledInThePause) deliver(changed);
    platform.clock.setSeconds(11);
    engine->resume();
    if (!handledInThePause) deliver(changed);
    deliver(test::idleFrame(11.01));
    const auto video = videoTrack()->appended();
    ASSERT_EQ(video.size(), 2u);
    EXPECT_EQ(video[1].image, changed.image);
    EXPECT_EQ(video[1].presentationTime(),
              platform::add(seconds(10), platform::MediaTime::make(1, 60)));
    stopAndWait();
  }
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

// Frames are made on another thread, each at the host's time, while this
// thread pauses and resumes; the clock moves only inside pauses. Frames of one
// span between pauses share a slot, so each span that is handled at all
// writes one frame, one interval after the last. A frame that saw a resume's
// cleared flag without its count or its moment would come out a pause's
// length late.
TEST_F(PauseTest, EveryResumeIsSeenWholeFromAnotherThread) {
  startRecording();
  std::atomic<bool> done{false};
  std::thread producer([&] {
    while (!done) {
      platform::MediaSample frame = completeFrame(0);
      frame.timing->presentationTime = platform.clock.now();
      frame.timing->decodeTime = frame.timing->presentationTime;
      stream()->deliver(frame);
      std::this_thread::yield();
    }
  });
  // Unpaused for a moment between pauses, so that some frames are handled
  // outside them.
  for (int pause = 0; pause < 300; ++pause) {
    pauseFor(0.5);
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  done = true;
  producer.join();
  stopAndWait();

  const auto appended = videoTrack()->appended();
  ASSERT_GT(appended.size(), 10u);
  EXPECT_NE(err().find("finalizing — written=" + std::to_string(appended.size()) + " "),
            std::string::npos);
  for (size_t index = 0; index < appended.size(); ++index) {
    const double slot =
        platform::subtract(appended[index].presentationTime(), appended[0].presentationTime())
            .seconds() *
        60;
    ASSERT_NEAR(slot, double(index), 1e-6);
    ASSERT_EQ(appended[index].timing->decodeTime, appended[index].presentationTime());
  }
}

}  // namespace
}  // namespace qc
