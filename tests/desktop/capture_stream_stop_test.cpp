// The X11 capture stream's stop and hand-off on a private virtual desktop:
// the last reference dropped inside a delivery task, and a sample queue that
// stops taking samples for a while.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

#include "platform/linux/capture/x11_capture_stream.h"
#include "platform/linux/monotonic_host_clock.h"
#include "platform/linux/x11/x11_screens.h"
#include "support/virtual_desktop.h"

namespace qc {
namespace {

using namespace std::chrono_literals;

// Collects screen samples on its queue.
class Collector : public platform::StreamOutput, public platform::StreamDelegate {
 public:
  void receiveScreenSample(platform::CaptureStream& stream,
                           const platform::MediaSample& sample) override {
    {
      std::lock_guard lock(mutex);
      screen.push_back(sample);
    }
    changed.notify_all();
    onSample(stream);
  }
  void streamFailed(platform::CaptureStream&, const platform::Error&) override {}
  void streamNotice(platform::CaptureStream&, const std::string&) override {}

  // The test's own step on every sample, on the queue.
  std::function<void(platform::CaptureStream&)> onSample = [](platform::CaptureStream&) {};

  std::shared_ptr<platform::SerialQueue> queue =
      std::make_shared<platform::SerialQueue>("test.samples");
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<platform::MediaSample> screen;  // guarded by mutex
};

class CaptureStreamStop : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    desktop_ = std::make_unique<test::VirtualDesktop>(test::VirtualDesktop::Options{});
    setenv("DISPLAY", desktop_->display().c_str(), 1);
  }
  static void TearDownTestSuite() { desktop_.reset(); }

  std::shared_ptr<platform::CaptureStream> startStream() {
    const auto screens = linux_desktop::makeX11Screens()->screens();
    EXPECT_EQ(screens.size(), 1u);
    platform::StreamSettings configuration;
    configuration.frameInterval = platform::MediaTime::make(1, 60);
    auto stream = streams_->createStream(
        platform::StreamContent::forDisplay({screens.at(0).id.value_or(0), 1280, 720}, {}),
        configuration, collector_);
    EXPECT_TRUE(stream->attachOutput(collector_, collector_->queue).ok());
    std::promise<std::optional<platform::Error>> started;
    stream->start([&](platform::Result<void> result) {
      started.set_value(result ? std::nullopt : std::optional(result.error()));
    });
    auto result = started.get_future();
    EXPECT_EQ(result.wait_for(30s), std::future_status::ready);
    EXPECT_FALSE(result.get());
    return stream;
  }

  static std::unique_ptr<test::VirtualDesktop> desktop_;
  linux_desktop::MonotonicHostClock clock_;
  std::unique_ptr<platform::CaptureStreamFactory> streams_ =
      linux_desktop::makeX11CaptureStreams(clock_, linux_desktop::linkedMediaServicesAccess());
  std::shared_ptr<Collector> collector_ = std::make_shared<Collector>();
};

std::unique_ptr<test::VirtualDesktop> CaptureStreamStop::desktop_;

TEST_F(CaptureStreamStop, LastReferenceDroppedInsideADeliveryTaskEndsCleanly) {
  std::shared_ptr<platform::CaptureStream> stream = startStream();
  const std::weak_ptr<platform::CaptureStream> watched = stream;
  std::promise<void> finished;
  std::once_flag once;
  // As the engine does: the stop's completion waits for the sample queue. The
  // delivery task then holds the only reference the test had.
  collector_->onSample = [&](platform::CaptureStream&) {
    std::call_once(once, [&] {
      stream->stop([&, queue = collector_->queue](auto) {
        queue->drain();
        finished.set_value();
      });
      stream.reset();
    });
  };
  if (finished.get_future().wait_for(20s) != std::future_status::ready) {
    ADD_FAILURE() << "the stop never completed";
    std::_Exit(1);  // the threads are deadlocked; nothing would end them
  }
  for (int wait = 0; wait < 500 && !watched.expired(); ++wait) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(watched.expired());
}

TEST_F(CaptureStreamStop, StalledQueueHoldsAFewFramesAndTheNextFrameCountsTheRest) {
  auto stream = startStream();
  std::binary_semaphore blocking(0);
  std::binary_semaphore release(0);
  collector_->queue->post([&] {
    blocking.release();
    release.acquire();
  });
  blocking.acquire();
  const double stallStart = clock_.now().seconds();
  std::this_thread::sleep_for(1500ms);
  // Frames timed before this were handed over, or dropped, while the queue stalled.
  const double surelyDuringStall = clock_.now().seconds() - 0.3;
  release.release();

  std::unique_lock lock(collector_->mutex);
  ASSERT_TRUE(collector_->changed.wait_for(lock, 30s, [&] {
    for (const auto& sample : collector_->screen) {
      if (sample.framesDroppedBefore > 0) return true;
    }
    return false;
  }));
  size_t heldDuringStall = 0;
  uint64_t dropped = 0;
  for (const auto& sample : collector_->screen) {
    const double time = sample.presentationTime().seconds();
    if (time >= stallStart && time < surelyDuringStall) ++heldDuringStall;
    dropped += sample.framesDroppedBefore;
  }
  lock.unlock();
  EXPECT_LE(heldDuringStall, 3u);
  // About 60 per second were due.
  EXPECT_GE(dropped, 30u);

  std::promise<void> stopped;
  stream->stop([&](auto) { stopped.set_value(); });
  EXPECT_EQ(stopped.get_future().wait_for(30s), std::future_status::ready);
}

}  // namespace
}  // namespace qc
