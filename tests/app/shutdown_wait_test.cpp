#include <gtest/gtest.h>

#include <optional>

#include "app/record_session.h"
#include "platform/main_queue.h"
#include "sim/sim_platform.h"
#include "support/captured_streams.h"

namespace qc {
namespace {

// gracefulShutdown with a real engine on the simulated platform, in process:
// the exits themselves are tested on a child process.
class ShutdownWait : public testing::Test {
 protected:
  ShutdownWait() {
    platform.content.content.displays = {{1, 1280, 720}};
    EngineOptions options;
    options.outputPath = "/tmp/qc-shutdown-wait.mp4";
    options.fps = 30;
    engine = std::make_shared<CaptureEngine>(platform, mainQueue, options);
  }

  test::CapturedStreams streams;
  sim::SimPlatform platform;
  platform::MainQueue mainQueue;
  std::shared_ptr<CaptureEngine> engine;
};

TEST_F(ShutdownWait, NothingToFinishEndsTheWaitBeforeItReturns) {
  int done = 0;
  gracefulShutdown(*engine, mainQueue, [&] { ++done; });
  EXPECT_EQ(done, 1);
}

TEST_F(ShutdownWait, MainQueueKeepsServingUntilTheFileIsFinished) {
  platform.writers.script.holdFinish = true;
  std::optional<std::optional<platform::Error>> started;
  engine->startWithCompletion([&](std::optional<platform::Error> error) { started = error; });
  ASSERT_TRUE(started.has_value());
  ASSERT_FALSE(started->has_value()) << (*started)->description;

  int done = 0;
  bool servedWhileWaiting = false;
  gracefulShutdown(*engine, mainQueue, [&] {
    ++done;
    mainQueue.stop();
  });
  EXPECT_EQ(done, 0);
  ASSERT_TRUE(platform.writers.last()->finishPending());
  mainQueue.post([&] {
    servedWhileWaiting = done == 0;
    platform.writers.last()->completeFinish();
  });
  mainQueue.run();
  EXPECT_TRUE(servedWhileWaiting);
  EXPECT_EQ(done, 1);
}

}  // namespace
}  // namespace qc
