#include <gtest/gtest.h>

#include <semaphore>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace qc {
namespace {

using test::audioSample;
using test::completeFrame;
using test::seconds;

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
// what does not fit (three seconds of sound, whatever the pieces' size) is
// dropped, and each run of drops is told once.
TEST_F(EngineAudio, AudioBeyondWhatTheHeldUpQueueTakesIsDroppedAndToldOncePerRun) {
  startRecording();
  deliver(completeFrame(1000));
  newErr();
  const auto queue = stream()->outputQueue();
  const auto holdQueue = [&](std::binary_semaphore& release) {
    queue->post([&release] { release.acquire(); });
  };
  // Pieces of frames each (at 48 kHz), back to back from a time on.
  const auto playMany = [&](int pieces, int frames, double from) {
    for (int index = 0; index < pieces; ++index) {
      platform::MediaSample piece = audioSample(from);
      auto sound = std::make_shared<platform::AudioPayload>();
      sound->samples.assign(2 * static_cast<size_t>(frames), 0.0f);
      piece.audio = std::move(sound);
      piece.timing->duration = platform::MediaTime::make(frames, 48000);
      piece.timing->presentationTime =
          platform::add(seconds(from), platform::MediaTime::make(int64_t(index) * frames, 48000));
      ASSERT_TRUE(audio()->play(piece));
    }
  };
  const std::string dropLine =
      "[QuilloryCapture] warning: audio dropped while the sample queue is behind\n";

  const struct {
    const char* name;
    int frames;  // of a piece
    double from;
  } runs[] = {{"10 ms pieces", 480, 1000.01}, {"again", 480, 1010}, {"2.5 ms pieces", 120, 1020}};
  size_t appended = 0;
  for (const auto& run : runs) {
    SCOPED_TRACE(run.name);
    std::binary_semaphore release(0);
    holdQueue(release);
    playMany(4 * 48000 / run.frames, run.frames, run.from);
    release.release();
    drainSamples();
    const auto pieces = audioTrack()->appended();
    int64_t kept = 0;
    for (size_t index = appended; index < pieces.size(); ++index) {
      kept += static_cast<int64_t>(pieces[index].audio->frameCount());
    }
    appended = pieces.size();
    EXPECT_EQ(kept, 3 * 48000);
    EXPECT_EQ(newErr(), dropLine);
  }
}

}  // namespace
}  // namespace qc
