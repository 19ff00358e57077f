#include <gtest/gtest.h>

#include <semaphore>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace qc {
namespace {

using test::audioSample;
using test::completeFrame;

using EngineAudio = test::EngineTest;

TEST_F(EngineAudio, TheSourceRunsFromTheStartToTheStopAndItsNoticesAreLinesOfTheirOwn) {
  startRecording();
  newErr();
  deliver(completeFrame(1000));
  play(audioSample(1000.01));
  ASSERT_TRUE(audio()->notice("system audio is back"));
  EXPECT_EQ(audioTrack()->appended().size(), 1u);
  EXPECT_EQ(newErr(), "Recording started\n[QuilloryCapture] system audio is back\n");
  stopAndWait();
  EXPECT_FALSE(audio()->running());
  EXPECT_TRUE(audioTrack()->ended());
}

// Nothing holds the start for the sound: while the source has sent nothing the
// stream starts and its first frame starts the recording; sound that comes
// later keeps its own times, what was timed before the frame cut away.
TEST_F(EngineAudio, ASourceThatHasSentNothingHoldsNoStartAndItsLateSoundKeepsItsTimes) {
  startRecording();
  newErr();
  EXPECT_EQ(stream()->startCalls(), 1);
  deliver(completeFrame(1000));
  EXPECT_EQ(newErr(), "Recording started\n");

  play(audioSample(999.995));  // straddles the first frame
  play(audioSample(1000.3));   // the first sound after it, heard well after
  play(audioSample(1000.31));
  struct Kept {
    double time;
    int64_t frames;
  };
  const std::vector<Kept> expected = {{1000, 240}, {1000.3, 480}, {1000.31, 480}};
  const auto appended = audioTrack()->appended();
  ASSERT_EQ(appended.size(), expected.size());
  for (size_t index = 0; index < expected.size(); ++index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(appended[index].presentationTime(), test::seconds(expected[index].time));
    EXPECT_EQ(appended[index].timing->duration,
              platform::MediaTime::make(expected[index].frames, 48000));
  }
  stopAndWait();
}

TEST_F(EngineAudio, ASourceThatCannotRunLeavesASilentTrackAndOneWarning) {
  platform.audio.startError = platform::Error{"SimAudio", -1, "no event loop"};
  startRecording();
  deliver(completeFrame(1000));
  const std::string warning =
      "[QuilloryCapture] warning: system audio unavailable (no event loop); the audio track "
      "will be silent\n";
  const std::string err = newErr();
  const size_t found = err.find(warning);
  ASSERT_NE(found, std::string::npos) << err;
  EXPECT_EQ(err.find("[QuilloryCapture]", found + 1), std::string::npos) << err;
  EXPECT_NE(err.find("Recording started\n"), std::string::npos) << err;
  stopAndWait();
  EXPECT_TRUE(audioTrack()->ended());
}

// The source never waits for the engine: while the sample queue is held up,
// what does not fit is dropped, and each run of drops is told once.
TEST_F(EngineAudio, AudioBeyondWhatTheHeldUpQueueTakesIsDroppedAndToldOncePerRun) {
  startRecording();
  deliver(completeFrame(1000));
  newErr();
  const auto queue = stream()->outputQueue();
  const auto holdQueue = [&](std::binary_semaphore& release) {
    queue->post([&release] { release.acquire(); });
  };
  const auto playMany = [&](int pieces, double from) {
    for (int index = 0; index < pieces; ++index) {
      ASSERT_TRUE(audio()->play(audioSample(from + index * 0.01)));
    }
  };
  const std::string dropLine =
      "[QuilloryCapture] warning: audio dropped while the sample queue is behind\n";

  std::binary_semaphore first(0);
  holdQueue(first);
  playMany(400, 1000.01);
  first.release();
  drainSamples();
  const size_t kept = audioTrack()->appended().size();
  EXPECT_GT(kept, 100u);
  EXPECT_LT(kept, 400u);
  EXPECT_EQ(newErr(), dropLine);

  std::binary_semaphore second(0);
  holdQueue(second);
  playMany(400, 1010);
  second.release();
  drainSamples();
  EXPECT_EQ(audioTrack()->appended().size(), 2 * kept);
  EXPECT_EQ(newErr(), dropLine);
}

}  // namespace
}  // namespace qc
