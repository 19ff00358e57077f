#include "platform/linux/wayland/pipewire_capture_stream.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/linux/capture/completion_thread.h"
#include "platform/linux/capture/screen_sample_outlet.h"
#include "platform/linux/wayland/pipewire_video_receiver.h"
#include "platform/linux/wayland/wayland_errors.h"
#include "platform/thread_name.h"

namespace qc::linux_desktop {
namespace {

using platform::Error;
using platform::MediaTime;
using platform::SampleBuffer;

constexpr int32_t kDefaultFramesPerSecond = 60;

MediaTime frameInterval(const platform::StreamConfiguration& configuration) {
  const MediaTime interval = configuration.minimumFrameInterval;
  if (interval.isValid() && interval.value > 0) return interval;
  return MediaTime::make(1, kDefaultFramesPerSecond);
}

class PacedPipeWireStream : public PipeWireCaptureStream,
                            public std::enable_shared_from_this<PacedPipeWireStream> {
 public:
  PacedPipeWireStream(platform::HostClock& clock, MediaServicesAccess media, OwnedFd remote,
                      uint32_t nodeId, const platform::StreamConfiguration& configuration,
                      std::weak_ptr<platform::StreamDelegate> delegate,
                      std::shared_ptr<StreamPointer> pointer,
                      std::shared_ptr<SharedOutputWindow> window)
      : clock_(clock),
        media_(std::move(media)),
        nodeId_(nodeId),
        window_(std::move(window)),
        configuration_(configuration),
        interval_(frameInterval(configuration)),
        delegate_(std::move(delegate)),
        pointer_(std::move(pointer)),
        remote_(std::move(remote)) {}

  // Never runs while a stop completion is pending, since its task holds the
  // stream.
  ~PacedPipeWireStream() override { stopThread(); }

  platform::Result<void> addStreamOutput(std::weak_ptr<platform::StreamOutput> output,
                                         platform::StreamOutputType type,
                                         std::shared_ptr<platform::SerialQueue> queue) override {
    if (type == platform::kStreamOutputScreen) outlet_.attach(std::move(output), std::move(queue));
    return {};
  }

  void startCapture(std::function<void(std::optional<Error>)> completion) override {
    {
      std::lock_guard lock(mutex_);
      if (!started_) {
        started_ = true;
        thread_ = std::thread([this, completion = std::move(completion)] {
          platform::nameThisThread("pw.pacing");
          run(completion);
        });
        return;
      }
    }
    completion(
        waylandError(WaylandErrorCode::kAlreadyStarted, "The capture stream already started"));
  }

  void stopCapture(std::function<void(std::optional<Error>)> completion) override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    // Joined on the stream's own thread, never the caller's, which may be an
    // output queue; the task keeps the stream alive.
    completions_.post([self = shared_from_this(), completion = std::move(completion)] {
      self->stopThread();
      completion(std::nullopt);
    });
  }

  void endWithError(const Error& error) override {
    {
      std::lock_guard lock(mutex_);
      if (!failure_) failure_ = error;
    }
    wake_.notify_all();
  }

 private:
  // Ends the pacing thread; no sample is posted after it returns.
  void stopThread() {
    std::thread pacing;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      if (thread_.joinable()) pacing = std::move(thread_);
    }
    // The last reference dropped by the delegate inside didStopWithError:
    // the thread only returns from there.
    if (pacing.joinable() && pacing.get_id() == std::this_thread::get_id()) {
      pacing.detach();
      return;
    }
    wake_.notify_all();
    if (pacing.joinable()) pacing.join();
  }

  void run(const std::function<void(std::optional<Error>)>& completion) {
    PipeWireVideoReceiver::Handlers handlers;
    handlers.image = [this](std::shared_ptr<const platform::PixelBuffer> image, MediaTime time) {
      std::lock_guard lock(mutex_);
      newest_ = Image{std::move(image), time};
    };
    handlers.ended = [this](const Error& error) { endWithError(error); };
    handlers.notice = [this](const std::string& line) { report(line); };
    if (pointer_) {
      handlers.cursor = [pointer = pointer_](const CursorMetadata& metadata, int width,
                                             int height) {
        pointer->update(metadata, width, height);
      };
    }
    const PipeWireVideoReceiver::Target target{nodeId_, static_cast<int>(configuration_.width),
                                               static_cast<int>(configuration_.height), window_};
    auto media = media_();
    if (!media) {
      completion(media.error());
      return;
    }
    auto receiver = PipeWireVideoReceiver::connect(
        std::move(remote_), target, (*media)->makeImageScaler(), clock_, std::move(handlers));
    if (!receiver) {
      completion(receiver.error());
      return;
    }
    completion(std::nullopt);
    const std::optional<Error> failure = paceUntilStopped();
    // PipeWire's thread ends before the delegate hears of it.
    receiver->reset();
    if (pointer_) pointer_->forget();
    if (!failure) return;
    if (auto delegate = delegate_.lock()) delegate->didStopWithError(*this, *failure);
  }

  void report(const std::string& line) {
    if (auto delegate = delegate_.lock()) delegate->didReportNotice(*this, line);
  }

  // The frame grid; the error that ended it, none when stopped.
  std::optional<Error> paceUntilStopped() {
    const auto interval = std::chrono::nanoseconds(
        static_cast<int64_t>(interval_.value * 1'000'000'000 / interval_.timescale));
    auto due = std::chrono::steady_clock::now();
    MediaTime previous = MediaTime::invalid();
    for (;;) {
      std::optional<Image> image;
      {
        std::unique_lock lock(mutex_);
        if (wake_.wait_until(lock, due, [this] { return stopping_ || failure_; })) {
          return stopping_ ? std::nullopt : failure_;
        }
        image = std::exchange(newest_, std::nullopt);
      }
      const auto ranAt = std::chrono::steady_clock::now();
      SampleBuffer sample;
      const bool complete = image.has_value();
      sample.attachments = SampleBuffer::Attachments{complete ? platform::kFrameStatusComplete
                                                              : platform::kFrameStatusIdle};
      if (complete) sample.pixelBuffer = std::move(image->pixels);
      // An image taken from PipeWire just before the last tick but stored
      // just after it comes a little after that tick's sample, never before.
      MediaTime time = complete ? image->received : clock_.now();
      if (previous.isValid() && platform::compare(time, previous) <= 0) {
        time = platform::add(previous, MediaTime::make(1, 1'000'000'000));
      }
      previous = time;
      sample.timing = platform::SampleTiming{interval_, time, MediaTime::invalid()};
      outlet_.deliver(weak_from_this(), sample);
      // After a late tick the next is a whole interval later, never a burst.
      const bool late = ranAt - due > interval / 2;
      due = (late ? ranAt : due) + interval;
    }
  }

  struct Image {
    std::shared_ptr<const platform::PixelBuffer> pixels;
    MediaTime received;  // host clock
  };

  platform::HostClock& clock_;
  const MediaServicesAccess media_;
  const uint32_t nodeId_;
  const std::shared_ptr<SharedOutputWindow> window_;  // none: the whole image
  const platform::StreamConfiguration configuration_;
  const MediaTime interval_;
  const std::weak_ptr<platform::StreamDelegate> delegate_;
  const std::shared_ptr<StreamPointer> pointer_;  // may be none
  OwnedFd remote_;                                // handed to the receiver by the pacing thread
  ScreenSampleOutlet outlet_;

  std::mutex mutex_;
  std::condition_variable wake_;  // signalled when stopping_ or failure_ is set
  bool started_ = false;          // guarded by mutex_
  bool stopping_ = false;         // guarded by mutex_
  std::optional<Error> failure_;  // the first end; guarded by mutex_
  std::optional<Image> newest_;   // received since the last tick; guarded by mutex_
  std::thread thread_;            // the pacing thread; guarded by mutex_
  CompletionThread completions_;  // runs the stop completions
};

}  // namespace

std::shared_ptr<PipeWireCaptureStream> PipeWireCaptureStream::make(
    platform::HostClock& clock, MediaServicesAccess media, OwnedFd remote, uint32_t nodeId,
    const platform::StreamConfiguration& configuration,
    std::weak_ptr<platform::StreamDelegate> delegate, std::shared_ptr<StreamPointer> pointer,
    std::shared_ptr<SharedOutputWindow> window) {
  return std::make_shared<PacedPipeWireStream>(clock, std::move(media), std::move(remote), nodeId,
                                               configuration, std::move(delegate),
                                               std::move(pointer), std::move(window));
}

}  // namespace qc::linux_desktop
