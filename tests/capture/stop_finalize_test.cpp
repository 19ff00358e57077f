#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <semaphore>
#include <thread>

#include "engine_fixture.h"

namespace qc {
namespace {

using test::completeFrame;

// Holds whatever passes through it until the test lets it go.
struct Gate {
  std::binary_semaphore entered{0};
  std::binary_semaphore released{0};
  void pass() {
    entered.release();
    released.acquire();
  }
};

class StopTest : public test::EngineTest {
 protected:
  void SetUp() override { platform.clock.setSeconds(1000); }
  // A completion that records where and that it ran.
  std::function<void()> recordCompletion() {
    return [this] {
      completedOn = std::this_thread::get_id();
      completed = true;
    };
  }
  std::atomic<bool> completed{false};
  std::thread::id completedOn;
};

TEST_F(StopTest, SummaryThenFinishedInputsThenTheWriterCallsBack) {
  platform.writers.script.holdFinish = true;
  startRecording();
  for (int i = 0; i < 600; ++i) {
    if (i == 300) {
      engine->pause();
      platform.clock.advanceSeconds(4);  // wall time, counted in the duration
      engine->resume();
    }
    // The last frame waits for its slot to close: the stop writes it.
    deliver(completeFrame(1000 + i / 60.0 + (i >= 300 ? 4 : 0)));
  }
  platform.clock.setSeconds(1010);
  newErr();
  engine->stopWithCompletion(recordCompletion());
  // The frame held for its slot is written first, the 600th.
  EXPECT_EQ(newErr(),
            "[CaptureEngine] stats @600 frames — complete=600 idle=0 synthetic=0 dropped=0 "
            "effectiveFps=60.0 (target=60)\n"
            "[CaptureEngine] finalizing — written=600 complete=600 idle=0 synthetic=0 dropped=0 "
            "duration=10.0s effectiveFps=60.0 (target=60)\n");
  EXPECT_EQ(stream()->stopCalls(), 1);
  EXPECT_TRUE(videoTrack()->ended());
  EXPECT_TRUE(audioTrack()->ended());
  EXPECT_EQ(writer()->finishCalls(), 1);
  EXPECT_FALSE(completed);

  std::thread writerThread([this] { writer()->completeFinish(); });
  writerThread.join();
  EXPECT_TRUE(completed);
  EXPECT_NE(completedOn, std::this_thread::get_id());
  EXPECT_EQ(writer()->status(), platform::WriterStatus::completed);
  EXPECT_EQ(newErr(), "");
}

TEST_F(StopTest, ZeroFramesWarnsAndStillFinishesTheFile) {
  const struct {
    const char* name;
    std::optional<platform::Error> finishError;
    bool writerFailed;
    std::string finishLine;
  } cases[] = {
      {"finishes", std::nullopt, false, ""},
      {"finishing fails", platform::Error{"SimDomain", 5, "The operation could not be completed"},
       false, "[CaptureEngine] finishWriting error: The operation could not be completed\n"},
      {"failed without an error", std::nullopt, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform.writers.script.finishError = c.finishError;
    startRecording();
    if (c.writerFailed) writer()->setStatus(platform::WriterStatus::failed);
    deliver(test::idleFrame(1000));
    newErr();
    completed = false;
    engine->stopWithCompletion(recordCompletion());
    const std::string warning = "[CaptureEngine] warning: finalizing with zero frames written\n";
    EXPECT_EQ(warning.size(), 61u);
    EXPECT_EQ(newErr(), warning + c.finishLine);
    EXPECT_TRUE(videoTrack()->ended());
    EXPECT_TRUE(audioTrack()->ended());
    EXPECT_EQ(writer()->finishCalls(), 1);
    EXPECT_TRUE(completed);
  }
}

TEST_F(StopTest, WithoutAWriterTheCompletionRunsAtOnceAndSilently) {
  {
    SCOPED_TRACE("never started");
    makeEngine();
    engine->stopWithCompletion(recordCompletion());
    EXPECT_TRUE(completed);
    EXPECT_EQ(completedOn, std::this_thread::get_id());
  }
  {
    SCOPED_TRACE("second stop");
    startRecording();
    stopAndWait();
    newErr();
    completed = false;
    engine->stopWithCompletion(recordCompletion());
    EXPECT_TRUE(completed);
    EXPECT_EQ(completedOn, std::this_thread::get_id());
    EXPECT_EQ(writer()->finishCalls(), 1);
    EXPECT_EQ(stream()->stopCalls(), 1);
  }
  EXPECT_EQ(newErr(), "");
  engine->stop();  // and without a completion
}

TEST_F(StopTest, AStopCaptureErrorIsReportedAndFinalizationGoesOn) {
  platform.streams.script.stopError = platform::Error{"SimDomain", 1, "already stopped"};
  startRecording();
  deliver(completeFrame(1000));
  newErr();
  stopAndWait();
  EXPECT_EQ(newErr(),
            "[CaptureEngine] stopCapture error: already stopped\n"
            "[CaptureEngine] finalizing — written=1 complete=1 idle=0 synthetic=0 dropped=0 "
            "duration=0.0s effectiveFps=0.0 (target=60)\n");
  EXPECT_EQ(writer()->finishCalls(), 1);
}

TEST_F(StopTest, SamplesHandedOverBeforeTheStreamStoppedAreAllCounted) {
  platform.streams.script.holdStop = true;
  startRecording();
  Gate busy;
  stream()->outputQueue()->post([&] { busy.pass(); });
  busy.entered.acquire();
  for (int i = 0; i < 3; ++i) stream()->deliver(completeFrame(1000 + i / 60.0));
  engine->stopWithCompletion(recordCompletion());
  EXPECT_EQ(writer()->finishCalls(), 0);  // waits for the stream

  std::thread streamThread([this] { stream()->completeStop(); });
  busy.released.release();
  streamThread.join();
  EXPECT_TRUE(completed);
  EXPECT_NE(err().find("written=3 complete=3"), std::string::npos);
}

TEST_F(StopTest, SamplesAfterFinalizationAreIgnored) {
  startRecording();
  deliver(completeFrame(1000));
  stopAndWait();
  newErr();
  deliver(completeFrame(1000.1));
  deliver(test::idleFrame(1000.2));
  deliver(test::screenSample(platform::FrameStatus{7}, 1000.3));
  // The audio source stopped with the stream: it hands nothing on.
  EXPECT_FALSE(audio()->play(test::audioSample(1000.1)));
  EXPECT_EQ(newErr(), "");
  EXPECT_EQ(videoTrack()->attempts(), 1);
  EXPECT_EQ(audioTrack()->attempts(), 0);
}

TEST_F(StopTest, StreamErrorThenStopFinalizesWithoutStoppingTheStream) {
  startRecording();
  deliver(completeFrame(1000));
  newErr();
  stream()->failWithError({"SimDomain", -3812, "display went away"});
  EXPECT_EQ(newErr(),
            "[CaptureEngine] stream stopped with error: display went away (domain=SimDomain "
            "code=-3812)\n");
  EXPECT_EQ(writer()->finishCalls(), 0);  // the writer waits for the stop

  // The stop comes through the main queue, after the stream was forgotten there.
  mainQueue.post([this] { engine->stopWithCompletion(recordCompletion()); });
  ASSERT_TRUE(runMainUntil([this] { return completed.load(); }));
  EXPECT_EQ(stream()->stopCalls(), 0);
  EXPECT_EQ(writer()->finishCalls(), 1);
  EXPECT_NE(newErr().find("[CaptureEngine] finalizing — written=1 "), std::string::npos);
}

// The stream failed on its own, so nothing drains the sample queue for the
// stop: a frame still being appended must finish before the writer is taken.
TEST_F(StopTest, StopAfterAStreamErrorWaitsForTheSampleInProgress) {
  startRecording();
  deliver(completeFrame(1000));
  Gate append;
  std::atomic<bool> holdNext{true};
  videoTrack()->duringAppend = [&] {
    if (holdNext.exchange(false)) append.pass();
  };
  stream()->deliver(completeFrame(1000.01));
  append.entered.acquire();
  stream()->failWithError({"SimDomain", 1, "gone"});

  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    append.released.release();
  });
  mainQueue.post([this] { engine->stopWithCompletion(recordCompletion()); });
  ASSERT_TRUE(runMainUntil([this] { return completed.load(); }));
  releaser.join();
  EXPECT_EQ(stream()->stopCalls(), 0);
  EXPECT_NE(err().find("[CaptureEngine] finalizing — written=2 complete=2 "), std::string::npos);
  EXPECT_EQ(videoTrack()->appended().size(), 2u);
}

TEST_F(StopTest, StopCancelsTheBoundsPoll) {
  startRecording(test::windowCapture(42));
  ASSERT_TRUE(windowBoundsPolledWithin(std::chrono::seconds(10)));
  stopAndWait();
  EXPECT_FALSE(windowBoundsPolledWithin(std::chrono::milliseconds(300)));
}

// A stop that finds the content query still outstanding ends at once; the
// start, when the answer comes, makes nothing and says why.
TEST_F(StopTest, StopWhileTheContentQueryIsOutstanding) {
  platform.content.holdAnswer = true;
  makeEngine();
  std::optional<std::optional<platform::Error>> started;
  engine->startWithCompletion([&](std::optional<platform::Error> error) { started = error; });
  engine->stopWithCompletion(recordCompletion());
  EXPECT_TRUE(completed);

  std::thread platformThread([this] { platform.content.deliverPending(); });
  platformThread.join();
  ASSERT_TRUE(started && *started);
  EXPECT_EQ((*started)->domain, "QuilloryCapture");
  EXPECT_EQ((*started)->code, 6);
  EXPECT_EQ((*started)->description, "Recording stopped before capture started");
  EXPECT_TRUE(platform.writers.opened().empty());
  EXPECT_TRUE(platform.streams.created().empty());
  EXPECT_EQ(err(), "");
}

// A stop that comes while the start is making the writer and the stream on
// the platform's thread waits for the start, then stops what it made.
TEST_F(StopTest, StopWhileTheStartIsBuilding) {
  platform.content.holdAnswer = true;
  Gate building;
  platform.writers.beforeOpen = [&] { building.pass(); };
  makeEngine(test::windowCapture(42));
  std::optional<std::optional<platform::Error>> started;
  engine->startWithCompletion([&](std::optional<platform::Error> error) { started = error; });
  std::thread platformThread([this] { platform.content.deliverPending(); });
  building.entered.acquire();

  engine->stopWithCompletion(recordCompletion());
  EXPECT_FALSE(completed);
  building.released.release();
  platformThread.join();
  ASSERT_TRUE(started);
  EXPECT_FALSE(*started);

  ASSERT_TRUE(runMainUntil([this] { return completed.load(); }));
  EXPECT_EQ(stream()->startCalls(), 1);
  EXPECT_EQ(stream()->stopCalls(), 1);
  EXPECT_EQ(writer()->finishCalls(), 1);
  EXPECT_TRUE(videoTrack()->ended());
  // The poll the start asked for comes after the stop, which it then respects.
  EXPECT_FALSE(windowBoundsPolledWithin(std::chrono::milliseconds(300)));
  EXPECT_NE(err().find("[CaptureEngine] warning: finalizing with zero frames written\n"),
            std::string::npos);
}

}  // namespace
}  // namespace qc
