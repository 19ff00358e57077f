#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "engine_fixture.h"

namespace qc {
namespace {

using test::completeFrame;
using test::idleFrame;

// Frame intervals from the session start to time; a whole number on the grid.
double intervalsFrom(platform::MediaTime start, platform::MediaTime time, int fps) {
  return platform::subtract(time, start).seconds() * fps;
}

bool onTheGrid(double intervals) {
  return std::abs(intervals - std::round(intervals)) < 1e-6;
}

class FrameGridTest : public test::EngineTest {
 protected:
  void startAt(int fps) {
    EngineOptions options = test::defaultOptions();
    options.fps = fps;
    startRecording(options);
    newErr();
  }
  // The written frames' times in intervals from the session start.
  std::vector<double> writtenIntervals(int fps) {
    std::vector<double> intervals;
    for (const auto& frame : videoTrack()->appended()) {
      intervals.push_back(
          intervalsFrom(writer()->sessionStarts().at(0), frame.presentationTime(), fps));
    }
    return intervals;
  }
  // The same, for times on the grid.
  std::vector<int64_t> writtenSlots(int fps) {
    std::vector<int64_t> slots;
    for (double intervals : writtenIntervals(fps)) {
      EXPECT_TRUE(onTheGrid(intervals)) << intervals;
      slots.push_back(std::llround(intervals));
    }
    return slots;
  }
};

// A capture stream ticks up to a quarter interval late and early, sometimes
// hands over two images in one frame time, goes idle, and is paused for spans
// that are no whole number of frames. Every frame is written a whole number of intervals after the
// first, in order, within one interval of its own time less the time cut for
// the pauses; audio is moved back by that same whole number of intervals.
TEST_F(FrameGridTest, EveryFrameIsOnTheGridThroughJitterAndPauses) {
  for (int fps : {24, 30, 60}) {
    SCOPED_TRACE(fps);
    platform.clock.setSeconds(1000);
    startAt(fps);
    std::mt19937 random(fps);
    std::uniform_real_distribution<double> unit(0, 1);
    const double interval = 1.0 / fps;
    double now = 1000;
    double cut = 0;  // whole intervals: each pause's length rounded, less one
    // Each image's own time less the whole intervals paused before it.
    std::map<const platform::FrameImage*, double> expectedTimes;
    std::vector<double> audioShifts;  // delivered less written, in intervals
    for (int tick = 0; tick < 600; ++tick) {
      now += interval;
      platform.clock.setSeconds(now);
      if (tick > 10 && unit(random) < 0.02) {
        engine->pause();
        deliver(completeFrame(now));  // discarded
        const double span = 0.2 + unit(random);
        now += span;
        cut += std::round(span * fps) - 1;
        platform.clock.setSeconds(now);
        engine->resume();
        play(test::audioSample(now));
        const auto audio = audioTrack()->appended();
        ASSERT_FALSE(audio.empty());
        audioShifts.push_back(
            platform::subtract(test::seconds(now), audio.back().presentationTime()).seconds() *
            fps);
      }
      const double offset = cut / fps;
      if (unit(random) < 0.2) {
        deliver(idleFrame(now));
        continue;
      }
      const double jitter = (unit(random) - 0.5) * 0.5 * interval;
      const platform::MediaSample frame = completeFrame(now + jitter);
      expectedTimes[frame.image.get()] = now + jitter - offset;
      deliver(frame);
      if (unit(random) < 0.15) {
        const platform::MediaSample again = completeFrame(now + jitter + 0.1 * interval);
        expectedTimes[again.image.get()] = now + jitter + 0.1 * interval - offset;
        deliver(again);
      }
    }
    stopAndWait();

    const auto appended = videoTrack()->appended();
    const std::vector<double> slots = writtenIntervals(fps);
    ASSERT_GT(slots.size(), 400u);
    size_t delivered = 0;
    std::set<const platform::FrameImage*> shown;
    for (size_t index = 0; index < slots.size(); ++index) {
      ASSERT_TRUE(onTheGrid(slots[index])) << index << ": " << slots[index];
      if (index > 0) {
        ASSERT_GE(slots[index], slots[index - 1] + 0.999) << index;
      }
      // A synthetic repeat shows an image that was appended before it.
      if (!shown.insert(appended[index].image.get()).second) continue;
      ++delivered;
      const auto expected = expectedTimes.find(appended[index].image.get());
      ASSERT_NE(expected, expectedTimes.end());
      EXPECT_LE(std::abs(appended[index].presentationTime().seconds() - expected->second),
                interval + 1e-9)
          << index;
    }
    EXPECT_LT(delivered, expectedTimes.size());  // newer images took older ones' places
    ASSERT_FALSE(audioShifts.empty());
    EXPECT_NEAR(audioShifts.back(), cut, 1e-6);
    for (double shift : audioShifts) EXPECT_TRUE(onTheGrid(shift)) << shift;
  }
}

// At 30 fps from 1000 s: slot k is 1000 + k/30 s, and a time belongs to the
// slot nearest to it.
TEST_F(FrameGridTest, TheNewestImageOfASlotIsWrittenAndAnIdleSlotRepeatsTheLast) {
  startAt(30);
  const platform::MediaSample first = completeFrame(1000);     // slot 0
  const platform::MediaSample early = completeFrame(1000.04);  // slot 1 (1.2)
  const platform::MediaSample late = completeFrame(1000.045);  // slot 1 (1.35): wins
  deliver(first);
  deliver(early);
  deliver(late);
  // Held until its slot closes.
  EXPECT_EQ(videoTrack()->appended().size(), 1u);
  deliver(idleFrame(1000.1));    // slot 3; slot 2 stays empty
  deliver(idleFrame(1000.134));  // slot 4
  // Idle in slot 4 again: the slot has its frame.
  deliver(idleFrame(1000.14));
  // A slot already written passes the frame on to the next.
  const platform::MediaSample afterIdle = completeFrame(1000.135);
  deliver(afterIdle);
  EXPECT_EQ(videoTrack()->appended().size(), 4u);
  stopAndWait();  // writes the frame still held

  const auto appended = videoTrack()->appended();
  ASSERT_EQ(appended.size(), 5u);
  EXPECT_EQ(writtenSlots(30), (std::vector<int64_t>{0, 1, 3, 4, 5}));
  const std::vector<std::shared_ptr<const platform::FrameImage>> images = {
      first.image, late.image, late.image, late.image, afterIdle.image};
  for (size_t index = 0; index < images.size(); ++index) {
    EXPECT_EQ(appended[index].image, images[index]) << index;
    EXPECT_EQ(appended[index].timing->duration, platform::MediaTime::make(1, 30)) << index;
  }
  EXPECT_NE(err().find("finalizing — written=5 complete=4 idle=3 synthetic=2 dropped=0 "),
            std::string::npos);
}

// A pause writes the frame held for its slot; after the resume, frames and
// audio are moved back by the paused time in whole frames, less one.
TEST_F(FrameGridTest, APauseWritesTheHeldFrameAndCutsWholeFrames) {
  startAt(30);
  const platform::MediaSample beforePause = completeFrame(1000);
  deliver(beforePause);
  engine->pause();
  deliver(completeFrame(1000.02));  // discarded; closes the slot
  EXPECT_EQ(videoTrack()->appended().size(), 1u);
  platform.clock.advanceSeconds(0.51);  // 15.3 frames: 14 are cut
  engine->resume();
  const platform::MediaSample resumed = completeFrame(1000.51);  // slot 1 (1.3)
  deliver(resumed);
  play(test::audioSample(1000.52));
  deliver(completeFrame(1000.56));  // slot 3 (2.8)
  deliver(idleFrame(1000.6));       // slot 4

  EXPECT_EQ(writtenSlots(30), (std::vector<int64_t>{0, 1, 3, 4}));
  EXPECT_EQ(videoTrack()->appended().at(1).image, resumed.image);
  ASSERT_EQ(audioTrack()->appended().size(), 1u);
  EXPECT_EQ(audioTrack()->appended()[0].presentationTime(),
            platform::subtract(test::seconds(1000.52), platform::MediaTime::make(14, 30)));
}

}  // namespace
}  // namespace qc
