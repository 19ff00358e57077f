#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "capture/sample_pipeline.h"
#include "sim/sim_clock.h"
#include "sim/sim_media_writer.h"
#include "support/captured_streams.h"
#include "test_samples.h"

namespace qc {
namespace {

using test::audioSample;
using test::completeFrame;
using test::idleFrame;
using test::seconds;

// The default rate: slot k of a session started at 1000 s.
double slot(int k) {
  return 1000 + k / 60.0;
}
platform::MediaTime slotTime(int k) {
  return platform::add(seconds(1000), platform::MediaTime::make(k, 60));
}

const std::string kOverloadAt60 =
    "[CaptureEngine] warning: the encoder cannot keep up at 60 fps; frames are being dropped "
    "(try a lower --fps)\n";

// A pipeline at 60 fps with a started writer attached, the host clock at
// 1000 s, no pause, standard streams captured.
class Pipeline : public ::testing::Test {
 protected:
  void SetUp() override {
    clock.setSeconds(1000);
    newRecording();
  }

  // A new pipeline and writer, as every recording makes.
  void newRecording(int fps = 60) {
    static int recordings = 0;
    auto opened = writers.open("/tmp/recording-" + std::to_string(++recordings) + ".mp4", {});
    ASSERT_TRUE(opened);
    pipeline = std::make_unique<SamplePipeline>(clock, fps);
    pipeline->attachWriter(*opened);
    newErr();
  }
  void deliver(const platform::MediaSample& sample) {
    pipeline->handleSample(sample, SampleKind::screen, PauseSnapshot{});
  }
  void play(const platform::MediaSample& piece) {
    pipeline->handleSample(piece, SampleKind::audio, PauseSnapshot{});
  }
  PipelineStats stats() const { return pipeline->stats(); }
  std::shared_ptr<sim::SimMediaWriter> writer() const { return writers.last(); }
  std::shared_ptr<sim::SimWriterTrack> videoTrack() const { return writer()->videoTrack(); }
  std::shared_ptr<sim::SimWriterTrack> audioTrack() const { return writer()->audioTrack(); }
  // What standard error received since the last call.
  std::string newErr() {
    const std::string all = captured.err();
    const std::string fresh = all.substr(errSeen_);
    errSeen_ = all.size();
    return fresh;
  }

  test::CapturedStreams captured;
  sim::SimHostClock clock;
  sim::SimMediaWriters writers;
  std::unique_ptr<SamplePipeline> pipeline;

 private:
  size_t errSeen_ = 0;
};

TEST_F(Pipeline, FirstSampleIdleIsOnlyCounted) {
  deliver(idleFrame(1000));
  EXPECT_EQ(stats().framesIdle, 1u);
  EXPECT_EQ(videoTrack()->attempts(), 0);
  EXPECT_TRUE(writer()->sessionStarts().empty());
  EXPECT_EQ(newErr(), "");
}

TEST_F(Pipeline, FirstCompleteFrameStartsTheSessionEvenWhenItIsDropped) {
  videoTrack()->ready = false;
  clock.setSeconds(1234.5);
  deliver(completeFrame(1000.25));
  EXPECT_EQ(writer()->sessionStarts(), std::vector<platform::MediaTime>{seconds(1000.25)});
  EXPECT_EQ(stats().sessionWallStart, 1234.5);
  EXPECT_EQ(newErr(), "Recording started\n");
  // A frame of a later slot closes the first one's, which the writer cannot take.
  deliver(completeFrame(1000.35));
  EXPECT_EQ(newErr(),
            "[CaptureEngine] dropped complete frame — writer not ready (written=0 dropped=1)\n" +
                kOverloadAt60);
  EXPECT_EQ(stats().framesDropped, 1u);
  EXPECT_EQ(stats().framesComplete, 2u);
  EXPECT_EQ(videoTrack()->attempts(), 0);

  // The gap is measured from the session's start, though nothing was written.
  videoTrack()->ready = true;
  deliver(completeFrame(1000.36));
  EXPECT_EQ(newErr(),
            "[CaptureEngine] frame gap detected: 100.0 ms (expected ≤16.7 ms at 60fps) after 1 "
            "frames written\n");
  EXPECT_EQ(writer()->sessionStarts().size(), 1u);
}

TEST_F(Pipeline, FramesTheStreamDroppedCountWithTheWritersDrops) {
  deliver(completeFrame(slot(0)));
  deliver(completeFrame(slot(2)));
  newErr();
  platform::MediaSample frame = completeFrame(slot(4));
  frame.framesDroppedBefore = 4;
  deliver(frame);
  EXPECT_EQ(newErr(),
            "[CaptureEngine] dropped 4 frames — sample queue full (written=1 dropped=4)\n");
  EXPECT_EQ(stats().framesDropped, 4u);
  EXPECT_EQ(stats().framesWritten, 2u);
}

// 10 ms of stereo whose samples count up from 0, so that a cut shows where it fell.
platform::MediaSample countingPiece(double presentationSeconds) {
  platform::MediaSample piece = audioSample(presentationSeconds);
  auto audio = std::make_shared<platform::AudioPayload>();
  for (int index = 0; index < 960; ++index) audio->samples.push_back(static_cast<float>(index));
  piece.audio = std::move(audio);
  return piece;
}

TEST_F(Pipeline, AudioIsPlacedFromTheFirstFramesMomentWhenEverItCame) {
  play(countingPiece(999.97));    // over before the frame
  play(countingPiece(999.99));    // ends at the frame
  play(countingPiece(999.995));   // straddles it
  play(countingPiece(1000.005));  // after it, though handled before it
  EXPECT_EQ(audioTrack()->attempts(), 0);
  deliver(completeFrame(1000));
  play(countingPiece(999.9));  // handled after the frame, timed before it
  play(countingPiece(1000.015));

  struct Kept {
    double time;
    int frames;
    float first;
  };
  const std::vector<Kept> expected = {{1000, 240, 480}, {1000.005, 480, 0}, {1000.015, 480, 0}};
  const auto appended = audioTrack()->appended();
  ASSERT_EQ(appended.size(), expected.size());
  for (size_t index = 0; index < expected.size(); ++index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(appended[index].presentationTime(), seconds(expected[index].time));
    EXPECT_EQ(appended[index].timing->duration,
              platform::MediaTime::make(expected[index].frames, 48000));
    ASSERT_EQ(appended[index].audio->frameCount(), size_t(expected[index].frames));
    EXPECT_EQ(appended[index].audio->samples.front(), expected[index].first);
    EXPECT_EQ(appended[index].audio->samples.back(), 959.0f);
  }
  EXPECT_EQ(newErr(), "Recording started\n");
}

// A first frame that a busy machine hands over late finds the sound from its
// moment on kept, however small the pieces came; what is kept reaches back
// 1.5 s from the newest piece.
TEST_F(Pipeline, AudioBeforeALateFirstFrameIsKeptForItsMomentByTimeNotByPieces) {
  // 2.5 ms pieces, as small as the sound server sends them when busy.
  const auto smallPiece = [](int index) {
    platform::MediaSample piece = audioSample(1000);
    auto audio = std::make_shared<platform::AudioPayload>();
    audio->samples.assign(240, 0.5f);
    piece.audio = std::move(audio);
    piece.timing->duration = platform::MediaTime::make(120, 48000);
    piece.timing->presentationTime =
        platform::add(seconds(1000), platform::MediaTime::make(index, 400));
    return piece;
  };
  const struct {
    const char* name;
    int pieces;     // handled before the frame, the first at the frame's moment
    int firstKept;  // 1.5 s before the last one
  } cases[] = {
      {"a second late", 400, 0},
      {"two seconds late", 800, 199},
  };
  for (const auto& late : cases) {
    SCOPED_TRACE(late.name);
    newRecording();
    for (int index = 0; index < late.pieces; ++index) play(smallPiece(index));
    deliver(completeFrame(1000));
    const auto appended = audioTrack()->appended();
    ASSERT_EQ(appended.size(), size_t(late.pieces - late.firstKept));
    EXPECT_EQ(appended.front().presentationTime(), smallPiece(late.firstKept).presentationTime());
    EXPECT_EQ(appended.back().presentationTime(), smallPiece(late.pieces - 1).presentationTime());
  }
}

TEST_F(Pipeline, AudioTheWriterIsNotReadyForIsDroppedAndCounted) {
  deliver(completeFrame(1000));
  audioTrack()->ready = false;
  play(audioSample(1000.02));
  EXPECT_EQ(audioTrack()->attempts(), 0);
  EXPECT_EQ(newErr(),
            "Recording started\n"
            "[CaptureEngine] dropped audio buffer — writer not ready (dropped=1)\n");
  EXPECT_EQ(stats().audioBuffersDropped, 1u);
  EXPECT_EQ(stats().framesDropped, 0u);
}

TEST_F(Pipeline, UnexpectedStatusesAreReportedAndNotCounted) {
  deliver(completeFrame(1000));
  newErr();
  for (long status : {2L, 3L, -1L, 4L}) {
    deliver(test::screenSample(platform::FrameStatus{status}, 1000.01));
    EXPECT_EQ(newErr(), "[CaptureEngine] skipping frame with unexpected status=" +
                            std::to_string(status) + "\n");
  }
  const PipelineStats counted = stats();
  EXPECT_EQ(counted.framesComplete, 1u);
  EXPECT_EQ(counted.framesIdle, 0u);
  // Nor do they close the slot of the frame held for it.
  EXPECT_EQ(counted.framesWritten, 0u);
  EXPECT_EQ(videoTrack()->attempts(), 0);
}

TEST_F(Pipeline, SamplesThatSayNothingOfTheirStatusAreComplete) {
  const platform::MediaSample frame = completeFrame(slot(0));
  deliver(*platform::MediaSample::fromImage(frame.image, *frame.timing));
  deliver(idleFrame(slot(1)));
  EXPECT_EQ(stats().framesComplete, 1u);
  EXPECT_EQ(videoTrack()->appended().size(), 2u);
}

TEST_F(Pipeline, CompleteFrameWithoutPixelsKeepsThePreviousImageAndIsAppended) {
  const platform::MediaSample first = completeFrame(slot(0));
  deliver(first);
  deliver(test::screenSample(platform::FrameStatus::complete, slot(1), false));
  deliver(idleFrame(slot(2)));
  const platform::MediaSample second = completeFrame(slot(3));
  deliver(second);
  deliver(idleFrame(slot(4)));
  {
    const auto appended = videoTrack()->appended();
    ASSERT_EQ(appended.size(), 5u);
    EXPECT_EQ(appended[1].image, nullptr);  // appended as it came
    EXPECT_EQ(appended[2].image, first.image);
    EXPECT_EQ(appended[4].image, second.image);
  }
  EXPECT_EQ(stats().framesComplete, 3u);
  // Each image is held here and twice in the writer's record (the frame and its
  // synthetic copy); the pipeline keeps one reference, on the last image only,
  // until the writer is detached.
  EXPECT_EQ(first.image.use_count(), 3);
  EXPECT_EQ(second.image.use_count(), 4);
  pipeline->detachWriter();
  EXPECT_EQ(second.image.use_count(), 3);
}

TEST_F(Pipeline, IdleFramesBecomeSyntheticCopiesInTheirSlots) {
  const platform::MediaSample still = completeFrame(1000);
  deliver(still);
  newErr();
  deliver(idleFrame(1000.1));   // slot 6
  deliver(idleFrame(1000.11));  // slot 7 (6.6)
  deliver(idleFrame(1000.12));  // slot 7 again (7.2): it has its frame
  const auto appended = videoTrack()->appended();
  ASSERT_EQ(appended.size(), 3u);
  for (size_t i = 1; i < appended.size(); ++i) {
    EXPECT_EQ(appended[i].image, still.image);
  }
  EXPECT_EQ(appended[1].presentationTime(), slotTime(6));
  EXPECT_EQ(appended[2].presentationTime(), slotTime(7));
  EXPECT_EQ(appended[2].timing->duration, platform::MediaTime::make(1, 60));
  const PipelineStats counted = stats();
  EXPECT_EQ(counted.framesIdle, 3u);
  EXPECT_EQ(counted.framesSynthetic, 2u);
  EXPECT_EQ(counted.framesWritten, 3u);
  // The first-synthetic line once, before the gap line of the same frame.
  EXPECT_EQ(newErr(),
            "[CaptureEngine] first synthetic frame written at pts=1000.100\n"
            "[CaptureEngine] frame gap detected: 100.0 ms (expected ≤16.7 ms at 60fps) after 2 "
            "frames written\n");
}

TEST_F(Pipeline, IdleFramesWithoutAnImageSessionOrTimingAreOnlyCounted) {
  deliver(idleFrame(999));  // before the session
  deliver(test::screenSample(platform::FrameStatus::complete, slot(0), false));  // no image
  deliver(idleFrame(slot(1)));
  deliver(completeFrame(slot(2)));
  platform::MediaSample untimed = idleFrame(slot(3));
  untimed.timing.reset();
  deliver(untimed);  // still closes the slot
  EXPECT_EQ(stats().framesIdle, 3u);
  EXPECT_EQ(stats().framesSynthetic, 0u);
  EXPECT_EQ(videoTrack()->attempts(), 2);
}

TEST_F(Pipeline, SyntheticFramesThatFailOrFindTheInputBusy) {
  deliver(completeFrame(slot(0)));
  deliver(idleFrame(slot(0)));  // writes the frame; its slot has no room for a copy
  newErr();
  videoTrack()->ready = false;
  deliver(idleFrame(slot(1)));
  EXPECT_EQ(newErr(),
            "[CaptureEngine] dropped synthetic idle frame — writer not ready (written=1 "
            "dropped=1)\n" +
                kOverloadAt60);
  videoTrack()->ready = true;
  videoTrack()->failAppends = true;
  deliver(idleFrame(slot(2)));
  EXPECT_EQ(newErr(), "");
  const PipelineStats counted = stats();
  EXPECT_EQ(counted.framesSynthetic, 0u);
  EXPECT_EQ(counted.framesDropped, 1u);
  EXPECT_EQ(counted.framesIdle, 3u);
  // A failed synthetic append neither used up the complete frames' one failure
  // message nor the first-synthetic line.
  videoTrack()->failAppends = false;
  deliver(idleFrame(slot(3)));
  EXPECT_EQ(newErr(), "[CaptureEngine] first synthetic frame written at pts=1000.050\n");
  videoTrack()->failAppends = true;
  deliver(completeFrame(slot(4)));
  deliver(idleFrame(slot(5)));
  EXPECT_EQ(newErr(), "[CaptureEngine] appendSampleBuffer failed (unknown error)\n");
}

// Every frame the writer is not ready for has its line; the first also says,
// once per recording, what the user can do.
TEST_F(Pipeline, AnEncoderThatCannotKeepUpIsToldOncePerRecording) {
  for (int fps : {24, 60, 24}) {
    SCOPED_TRACE(fps);
    newRecording(fps);
    const auto at = [fps](int k) { return 1000 + double(k) / fps; };
    deliver(completeFrame(at(0)));
    videoTrack()->ready = false;
    deliver(completeFrame(at(1)));  // closes slot 0
    deliver(idleFrame(at(2)));      // closes slot 1, and its own copy is dropped
    deliver(idleFrame(at(3)));
    videoTrack()->ready = true;
    deliver(idleFrame(at(4)));
    videoTrack()->ready = false;
    deliver(completeFrame(at(5)));
    deliver(idleFrame(at(6)));

    const std::string warning = "[CaptureEngine] warning: the encoder cannot keep up at " +
                                std::to_string(fps) +
                                " fps; frames are being dropped (try a lower --fps)\n";
    const std::string err = newErr();
    const auto count = [&err](const std::string& text) {
      size_t found = 0;
      for (size_t at = err.find(text); at != std::string::npos; at = err.find(text, at + 1)) {
        ++found;
      }
      return found;
    };
    EXPECT_EQ(stats().framesDropped, 6u);
    EXPECT_EQ(count("dropped complete frame — writer not ready"), 3u) << err;
    EXPECT_EQ(count("dropped synthetic idle frame — writer not ready"), 3u) << err;
    EXPECT_EQ(count(warning), 1u) << err;
    EXPECT_NE(err.find("(written=0 dropped=1)\n" + warning), std::string::npos) << err;
  }
}

TEST_F(Pipeline, GapLineOnlyAboveFiftyMilliseconds) {
  deliver(completeFrame(slot(0)));  // starts the session: no gap against itself
  deliver(completeFrame(slot(3)));
  deliver(completeFrame(slot(7)));
  EXPECT_EQ(newErr(), "Recording started\n");  // 50 ms to slot 3
  deliver(completeFrame(slot(8)));
  EXPECT_EQ(newErr(),
            "[CaptureEngine] frame gap detected: 66.7 ms (expected ≤16.7 ms at 60fps) after 3 "
            "frames written\n");
  // A frame whose time went back takes the held frame's place: no gap, and
  // nothing is refused for it.
  const platform::MediaSample back = completeFrame(999);
  deliver(back);
  deliver(idleFrame(slot(8)));
  EXPECT_EQ(newErr(), "");
  const auto appended = videoTrack()->appended();
  ASSERT_EQ(appended.size(), 4u);
  EXPECT_EQ(appended[3].image, back.image);
  EXPECT_EQ(appended[3].presentationTime(), slotTime(8));
}

TEST_F(Pipeline, StatisticsEverySixtiethVideoAppend) {
  for (int i = 0; i <= 57; ++i) deliver(completeFrame(slot(i)));
  deliver(idleFrame(slot(58)));  // writes slot 57 and a copy in 58
  play(audioSample(slot(58)));
  EXPECT_EQ(newErr().find("stats"), std::string::npos);
  EXPECT_EQ(stats().framesWritten, 59u);
  clock.setSeconds(1002);
  deliver(completeFrame(slot(59)));
  deliver(idleFrame(slot(59)));
  EXPECT_EQ(newErr(),
            "[CaptureEngine] stats @60 frames — complete=59 idle=2 synthetic=1 dropped=0 "
            "effectiveFps=30.0 (target=60)\n");
  for (int i = 60; i <= 119; ++i) deliver(completeFrame(slot(i)));
  EXPECT_EQ(newErr(), "");
  deliver(completeFrame(slot(120)));
  EXPECT_EQ(newErr(),
            "[CaptureEngine] stats @120 frames — complete=120 idle=2 synthetic=1 dropped=0 "
            "effectiveFps=60.0 (target=60)\n");
}

TEST_F(Pipeline, OneAppendFailureMessagePerWriterStart) {
  const struct {
    std::optional<platform::Error> writerError;
    std::string message;
  } cases[] = {
      {platform::Error{"SimDomain", 28, "No space left on device"},
       "[CaptureEngine] appendSampleBuffer failed: No space left on device\n"},
      {std::nullopt, "[CaptureEngine] appendSampleBuffer failed (unknown error)\n"},
  };
  for (const auto& c : cases) {
    newRecording();
    writer()->setError(c.writerError);
    videoTrack()->failAppends = true;
    deliver(completeFrame(1000));
    deliver(completeFrame(1000.01));
    EXPECT_EQ(newErr(), "Recording started\n" + c.message);
    const PipelineStats counted = stats();
    EXPECT_EQ(counted.framesWritten, 0u);
    EXPECT_EQ(counted.framesComplete, 2u);
    EXPECT_EQ(counted.framesDropped, 0u);
  }
}

TEST_F(Pipeline, NothingHappensWithoutAWritingWriter) {
  for (const bool detached : {false, true}) {
    SCOPED_TRACE(detached ? "detached" : "cancelled");
    newRecording();
    if (detached) {
      pipeline->detachWriter();
    } else {
      writer()->setStatus(platform::WriterStatus::cancelled);
    }
    deliver(completeFrame(1000));
    deliver(idleFrame(1000.1));
    deliver(test::screenSample(platform::FrameStatus{5}, 1000.2));
    play(audioSample(1000.3));
    EXPECT_EQ(newErr(), "");
    EXPECT_EQ(stats().framesComplete, 0u);
    EXPECT_EQ(stats().framesIdle, 0u);
    EXPECT_TRUE(writer()->sessionStarts().empty());
    EXPECT_EQ(videoTrack()->attempts(), 0);
    EXPECT_EQ(audioTrack()->attempts(), 0);
  }
}

TEST_F(Pipeline, AFailedWriterIsReportedOnceAndTakesNothing) {
  const struct {
    std::optional<platform::Error> writerError;
    std::string message;
  } cases[] = {
      {platform::Error{"SimDomain", 28, "Cannot write /tmp/r.mp4: No space left on device"},
       "[CaptureEngine] writer failed: Cannot write /tmp/r.mp4: No space left on device\n"},
      {std::nullopt, "[CaptureEngine] writer failed (unknown error)\n"},
  };
  for (const auto& c : cases) {
    newRecording();
    deliver(completeFrame(1000));
    deliver(idleFrame(1000));
    newErr();
    writer()->setError(c.writerError);
    writer()->setStatus(platform::WriterStatus::failed);
    deliver(completeFrame(1000.01));
    play(audioSample(1000.02));
    deliver(idleFrame(1000.03));
    EXPECT_EQ(newErr(), c.message);
    EXPECT_EQ(videoTrack()->attempts(), 1);
    EXPECT_EQ(audioTrack()->attempts(), 0);
    EXPECT_EQ(stats().framesComplete, 1u);
  }
}

}  // namespace
}  // namespace qc
