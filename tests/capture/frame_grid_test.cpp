#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <utility>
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
// that are no whole number of frames. Every frame is written a whole number
// of intervals after the first, in order, the first after a resume one
// interval after the last before the pause, and within one interval of its
// own time less the cut of its span, which audio takes too.
TEST_F(FrameGridTest, EveryFrameIsOnTheGridThroughJitterAndPauses) {
  for (int fps : {24, 30, 60}) {
    SCOPED_TRACE(fps);
    platform.clock.setSeconds(1000);
    startAt(fps);
    std::mt19937 random(fps);
    std::uniform_real_distribution<double> unit(0, 1);
    const double interval = 1.0 / fps;
    double now = 1000;
    // Each image's own time, and the span between pauses it was taken in.
    std::map<const platform::FrameImage*, std::pair<double, size_t>> taken;
    std::vector<double> resumes = {now};
    std::vector<size_t> firstAfterResume;  // index of the first frame written after each
    std::set<const platform::FrameImage*> shownAfterResume;  // images taken in a pause
    for (int tick = 0; tick < 600; ++tick) {
      now += interval;
      platform.clock.setSeconds(now);
      if (tick > 10 && unit(random) < 0.02) {
        engine->pause();
        const platform::MediaSample paused = completeFrame(now);
        shownAfterResume.insert(paused.image.get());
        deliver(paused);  // writes the frame held before; shown only by idle ticks after
        now += 0.2 + unit(random);
        platform.clock.setSeconds(now);
        engine->resume();
        resumes.push_back(now);
        firstAfterResume.push_back(videoTrack()->appended().size());
        play(test::audioSample(now));  // held for the first frame after the resume
      }
      if (unit(random) < 0.2) {
        deliver(idleFrame(now));
        continue;
      }
      const double jitter = (unit(random) - 0.5) * 0.5 * interval;
      const platform::MediaSample frame = completeFrame(now + jitter);
      taken[frame.image.get()] = {now + jitter, resumes.size() - 1};
      deliver(frame);
      if (unit(random) < 0.15) {
        const platform::MediaSample again = completeFrame(now + jitter + 0.1 * interval);
        taken[again.image.get()] = {now + jitter + 0.1 * interval, resumes.size() - 1};
        deliver(again);
      }
    }
    stopAndWait();

    // The cut of each span, in intervals: its sound's delivered less written time.
    const auto audio = audioTrack()->appended();
    ASSERT_EQ(audio.size(), resumes.size() - 1);
    std::vector<double> cuts = {0};
    for (size_t index = 0; index < audio.size(); ++index) {
      cuts.push_back(
          platform::subtract(test::seconds(resumes[index + 1]), audio[index].presentationTime())
              .seconds() *
          fps);
      EXPECT_TRUE(onTheGrid(cuts.back())) << cuts.back();
    }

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
      // A synthetic repeat shows an image that was appended before it, or
      // one taken in a pause: before its resume, or while paused.
      if (!shown.insert(appended[index].image.get()).second) continue;
      if (shownAfterResume.count(appended[index].image.get())) continue;
      const auto found = taken.find(appended[index].image.get());
      ASSERT_NE(found, taken.end());
      const auto [time, span] = found->second;
      if (time < resumes[span]) continue;
      ++delivered;
      EXPECT_LE(
          std::abs(appended[index].presentationTime().seconds() - (time - cuts[span] * interval)),
          interval + 1e-9)
          << index;
    }
    EXPECT_LT(delivered, taken.size());  // newer images took older ones' places
    ASSERT_FALSE(firstAfterResume.empty());
    for (size_t first : firstAfterResume) {
      ASSERT_LT(first, slots.size());
      EXPECT_NEAR(slots[first], slots[first - 1] + 1, 1e-6) << first;
    }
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

// A paced stream ticks every interval from 1000 s, audio comes in 10 ms
// pieces, and the recording is paused at awkward moments: a resume just
// before or after a tick or on one, a pause shorter than an interval or never
// seen by the sample queue, idle ticks around a resume, jittered frames, and
// frames that come so late that the sound of the resumed span, and the last
// frame of the pause, come before the first frame after the resume.
struct PausedRecording {
  const char* name;
  int fps;
  // Each pause's start and length, in intervals from the first tick.
  std::vector<std::pair<double, double>> pauses;
  std::function<bool(int tick)> idle = [](int) { return false; };
  // Frame k is taken at tick k plus this share of an interval.
  std::function<double(int tick)> jitter = [](int) { return 0.0; };
  double frameLatency = 0;  // seconds from a frame's time to its delivery
};

constexpr double kStart = 1000;
constexpr double kAudioStart = 999.9;  // the first piece's time
constexpr int kTicks = 120;

// 10 ms of stereo whose samples count the pieces' sample frames from
// kAudioStart, so that each written sample tells when it was delivered.
platform::MediaSample countedPiece(int index) {
  platform::MediaSample piece = test::audioSample(kAudioStart + index * 0.01);
  auto audio = std::make_shared<platform::AudioPayload>();
  for (int frame = 0; frame < 480; ++frame) {
    audio->samples.insert(audio->samples.end(), 2, static_cast<float>(index * 480 + frame));
  }
  piece.audio = std::move(audio);
  return piece;
}

TEST_F(FrameGridTest, EachResumeTakesTheSlotAfterThePauseAndSoundKeepsTheSameCut) {
  const PausedRecording recordings[] = {
      {"24 fps, resumes just before and just after a tick", 24, {{10.3, 20.6}, {50.5, 12.55}}},
      {"30 fps, a resume on a tick, a pause of under an interval and a long one",
       30,
       {{12, 9}, {40.2, 0.4}, {60.6, 41.37}}},
      {"60 fps, idle ticks around the resumes",
       60,
       {{20.5, 30.1}, {70.9, 3.3}},
       [](int tick) { return (tick >= 48 && tick <= 53) || tick % 3 == 0; }},
      {"24 fps, jittered frames and three pauses",
       24,
       {{8.45, 7.2}, {30.1, 15.8}, {70.7, 2.6}},
       [](int) { return false; },
       [](int tick) { return 0.3 * std::sin(tick * 1.7); }},
      {"30 fps, frames late enough that sound and a frame of the pause come first",
       30,
       {{15.1, 10.95}, {45.3, 20.2}},
       [](int) { return false; },
       [](int) { return 0.0; },
       0.6 / 30},
      {"60 fps, pauses the sample queue never sees", 60, {{10.23, 0.03}, {30.55, 0.2}}},
  };
  for (const PausedRecording& recording : recordings) {
    SCOPED_TRACE(recording.name);
    const double interval = 1.0 / recording.fps;
    const auto at = [&](double intervals) { return kStart + intervals * interval; };
    // The host's moments, in the order they happen; ties in the order added.
    std::vector<std::pair<double, std::function<void()>>> moments;
    std::vector<double> pauses, resumes;
    for (const auto& [start, length] : recording.pauses) {
      moments.emplace_back(at(start), [this] { engine->pause(); });
      moments.emplace_back(at(start + length), [this] { engine->resume(); });
      pauses.push_back(at(start));
      resumes.push_back(at(start + length));
    }
    std::map<const platform::FrameImage*, double> frameTimes;
    for (int tick = 0; tick < kTicks; ++tick) {
      const double time = at(tick + recording.jitter(tick));
      const platform::MediaSample sample =
          recording.idle(tick) && tick > 0 ? idleFrame(time) : completeFrame(time);
      if (sample.image) frameTimes[sample.image.get()] = time;
      moments.emplace_back(time + recording.frameLatency, [this, sample] { deliver(sample); });
    }
    for (int index = 0; at(kTicks) > kAudioStart + index * 0.01; ++index) {
      // A piece comes once its 10 ms have been heard.
      moments.emplace_back(kAudioStart + (index + 1) * 0.01 + 0.004,
                           [this, index] { play(countedPiece(index)); });
    }
    std::stable_sort(moments.begin(), moments.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    platform.clock.setSeconds(kAudioStart);
    startAt(recording.fps);
    for (const auto& [time, happen] : moments) {
      platform.clock.setSeconds(time);
      happen();
    }
    stopAndWait();
    // Which span between pauses a time of the host falls in.
    const auto span = [&](double time) {
      return size_t(std::upper_bound(resumes.begin(), resumes.end(), time) - resumes.begin());
    };

    // Every frame one interval after the one before, across every pause.
    const std::vector<int64_t> slots = writtenSlots(recording.fps);
    ASSERT_GT(slots.size(), 20u);
    for (size_t index = 0; index < slots.size(); ++index) {
      ASSERT_EQ(slots[index], int64_t(index)) << "frame " << index;
    }

    // The sound of each span is cut by whole intervals; none of the pauses'
    // sound is written, none lost after its span's first written piece, and
    // none goes over sound written before it.
    std::vector<std::optional<double>> cuts(resumes.size() + 1);
    std::vector<double> firstSound(resumes.size() + 1, 0);
    double writtenEnd = 0, deliveredEnd = 0;
    for (const platform::MediaSample& piece : audioTrack()->appended()) {
      const double delivered = kAudioStart + piece.audio->samples.front() / 48000.0;
      const double written = piece.presentationTime().seconds();
      const double length = double(piece.audio->frameCount()) / 48000;
      const size_t at = span(delivered + 1e-6);
      if (at < pauses.size()) {
        ASSERT_LE(delivered + length, pauses[at] + 1e-9) << "sound of a pause at " << delivered;
      }
      const double cut = (delivered - written) * recording.fps;
      ASSERT_TRUE(onTheGrid(cut)) << cut;
      if (!cuts[at]) {
        cuts[at] = std::round(cut);
        firstSound[at] = delivered;
      } else {
        ASSERT_NEAR(cut, *cuts[at], 1e-6) << "at " << delivered;
        ASSERT_NEAR(delivered, deliveredEnd, 1e-6) << "sound lost before " << delivered;
      }
      ASSERT_GE(written, writtenEnd - 1e-9) << "over the sound before, at " << delivered;
      writtenEnd = written + length;
      deliveredEnd = delivered + length;
    }
    ASSERT_TRUE(cuts[0]);
    EXPECT_EQ(*cuts[0], 0);
    for (size_t at = 1; at < cuts.size(); ++at) {
      ASSERT_TRUE(cuts[at]) << "no sound after resume " << at;
      EXPECT_GE(*cuts[at], *cuts[at - 1]);
      // Only what the frames' cut put over the sound before it is left out.
      EXPECT_LT(firstSound[at], resumes[at - 1] + 2.5 * interval) << "resume " << at;
    }

    // Each image is written at its own time less its span's cut, give or take
    // its jitter: video and sound take the same cut. A synthetic repeat shows
    // an image written before it, or one taken in a pause.
    std::set<const platform::FrameImage*> shown;
    for (const platform::MediaSample& frame : videoTrack()->appended()) {
      if (!shown.insert(frame.image.get()).second) continue;
      const auto taken = frameTimes.find(frame.image.get());
      ASSERT_NE(taken, frameTimes.end());
      const size_t in = span(taken->second);
      if (in < pauses.size() && taken->second >= pauses[in]) continue;
      const std::optional<double> cut = cuts[span(taken->second)];
      ASSERT_TRUE(cut);
      const double written = taken->second - *cut * interval;
      EXPECT_LE(std::abs(frame.presentationTime().seconds() - written), 0.3 * interval + 1e-6)
          << "image of " << taken->second;
    }
  }
}

}  // namespace
}  // namespace qc
