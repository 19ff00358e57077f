#include "platform/linux/capture/x11_capture_stream.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "platform/linux/capture/completion_thread.h"
#include "platform/linux/capture/display_frame_source.h"
#include "platform/linux/capture/excluding_frame_source.h"
#include "platform/linux/capture/pixel_buffer_pool.h"
#include "platform/linux/capture/window_frame_source.h"
#include "platform/linux/media_module/media_services.h"
#include "platform/linux/x11/x11_connection.h"
#include "platform/linux/x11/x11_errors.h"
#include "platform/serial_queue.h"
#include "platform/thread_name.h"

namespace qc::linux_desktop {
namespace {

using platform::Error;
using platform::MediaTime;
using platform::SampleBuffer;

constexpr int32_t kDefaultFramesPerSecond = 60;

// Samples handed to the output's queue and not yet taken: a few frames, as a
// capture service's queue depth, so a stalled queue costs a bounded amount of
// memory.
constexpr int kQueueDepth = 3;

MediaTime frameInterval(const platform::StreamConfiguration& configuration) {
  const MediaTime interval = configuration.minimumFrameInterval;
  if (interval.isValid() && interval.value > 0) return interval;
  return MediaTime::make(1, kDefaultFramesPerSecond);
}

platform::Result<std::unique_ptr<FrameSource>> makeFrameSource(
    Display* display, const platform::ContentFilter& filter) {
  if (filter.kind == platform::ContentFilter::Kind::Window) {
    return makeWindowFrameSource(display, filter.window.windowID);
  }
  for (const X11Monitor& monitor : readMonitors(display)) {
    if (monitor.id != filter.display.displayID) continue;
    if (filter.excludedWindows.empty()) return makeDisplayFrameSource(display, monitor);
    std::vector<Window> excluded;
    for (const platform::WindowInfo& window : filter.excludedWindows) {
      excluded.push_back(window.windowID);
    }
    return makeExcludingFrameSource(display, monitor, std::move(excluded));
  }
  return x11Error(X11ErrorCode::kNoSuchDisplay,
                  "No display with id " + std::to_string(filter.display.displayID));
}

class X11CaptureStream : public platform::CaptureStream,
                         public std::enable_shared_from_this<X11CaptureStream> {
 public:
  X11CaptureStream(platform::HostClock& clock, MediaServicesAccess media,
                   const platform::ContentFilter& filter,
                   const platform::StreamConfiguration& configuration,
                   std::weak_ptr<platform::StreamDelegate> delegate)
      : clock_(clock),
        media_(std::move(media)),
        filter_(filter),
        configuration_(configuration),
        interval_(frameInterval(configuration)),
        delegate_(std::move(delegate)) {}

  // Never runs while a stop completion is pending, since its task holds the
  // stream; the capture thread never waits for an output queue.
  ~X11CaptureStream() override { stopThread(); }

  platform::Result<void> addStreamOutput(std::weak_ptr<platform::StreamOutput> output,
                                         platform::StreamOutputType type,
                                         std::shared_ptr<platform::SerialQueue> queue) override {
    std::lock_guard lock(mutex_);
    outputs_[type] = {std::move(output), std::move(queue), std::make_shared<std::atomic<int>>(0)};
    return {};
  }

  // The connection, the frame source, a first read and the first pixel
  // buffer are made on the preparing thread while the caller sets up the rest
  // of the recording; frames flow from startCapture on.
  void beginPreparing(platform::SerialQueue& preparing) {
    auto done = std::make_shared<std::promise<platform::Result<Prepared>>>();
    prepared_ = done->get_future();
    preparing.post([self = shared_from_this(), done] { done->set_value(self->prepare()); });
  }

  void startCapture(std::function<void(std::optional<Error>)> completion) override {
    std::optional<Error> refused;
    {
      std::lock_guard lock(mutex_);
      if (started_) {
        refused = x11Error(X11ErrorCode::kAlreadyStarted, "The capture stream already started");
      } else if (stopping_) {
        refused = x11Error(X11ErrorCode::kAlreadyStarted, "The capture stream was stopped");
      } else {
        started_ = true;
        thread_ = std::thread([this, completion = std::move(completion)] {
          platform::nameThisThread("x11.capture");
          run(completion);
        });
      }
    }
    if (refused) completion(refused);
  }

  void stopCapture(std::function<void(std::optional<Error>)> completion) override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    // The capture thread is joined and the completion run on the stream's own
    // thread, never on the caller's, which may be an output queue, or the main
    // thread that must not wait for a capture stuck in the X server. The task
    // keeps the stream alive, so the destructor never waits for a completion
    // that may itself wait for an output queue.
    completions_.post([self = shared_from_this(), completion = std::move(completion)] {
      self->stopThread();
      completion(std::nullopt);
    });
  }

 private:
  struct Output {
    std::weak_ptr<platform::StreamOutput> output;
    std::shared_ptr<platform::SerialQueue> queue;
    std::shared_ptr<std::atomic<int>> queued;  // handed to the queue, not yet taken
    uint64_t droppedSinceLast = 0;             // guarded by mutex_
  };

  // Ends the capture thread; no sample is posted after it returns.
  void stopThread() {
    std::thread capture;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      wake_.notify_all();
      if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        capture = std::move(thread_);
      }
    }
    if (capture.joinable()) capture.join();
  }

  struct Prepared {
    X11Connection connection;
    std::unique_ptr<FrameSource> source;  // on the connection
  };

  platform::Result<Prepared> prepare() {
    Prepared prepared{openX11Connection(), nullptr};
    if (!prepared.connection) {
      return x11Error(X11ErrorCode::kNoDisplay, "Cannot open the X display");
    }
    auto source = makeFrameSource(prepared.connection.get(), filter_);
    if (!source) return source.error();
    prepared.source = std::move(*source);
    prepared.source->warmUp();
    touchFirstBuffer();
    // The media module loads meanwhile; the scaler is its.
    auto media = media_();
    if (!media) return media.error();
    scaler_ = (*media)->makeImageScaler();
    return prepared;
  }

  void run(const std::function<void(std::optional<Error>)>& completion) {
    auto prepared = prepared_.get();
    if (!prepared) {
      completion(prepared.error());
      return;
    }
    if (!ServerImage::sharedMemoryAvailable(prepared->connection.get())) {
      report(
          "warning: the X server shares no memory (MIT-SHM); frames are read through the "
          "connection, which is slower");
    }
    completion(std::nullopt);
    if (auto failure = captureUntilStopped(prepared->connection, *prepared->source)) {
      if (auto delegate = delegate_.lock()) delegate->didStopWithError(*this, *failure);
    }
  }

  void report(const std::string& notice) {
    if (auto delegate = delegate_.lock()) delegate->didReportNotice(*this, notice);
  }

  // The pacing loop; the error that ended it, if any.
  std::optional<Error> captureUntilStopped(const X11Connection& connection, FrameSource& source) {
    Display* display = connection.get();
    const auto interval = std::chrono::nanoseconds(
        static_cast<int64_t>(interval_.value * 1'000'000'000 / interval_.timescale));
    auto due = std::chrono::steady_clock::now();
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        if (wake_.wait_until(lock, due, [this] { return stopping_; })) return std::nullopt;
      }
      const auto ranAt = std::chrono::steady_clock::now();
      const MediaTime tick = clock_.now();
      while (!connection.lost() && XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        source.handleEvent(event);
      }
      if (auto failure = source.failure()) return failure;
      const MediaTime grabbed = clock_.now();
      const ServerImage* image = connection.lost() ? nullptr : source.grabIfChanged();
      if (connection.lost()) return x11Error(X11ErrorCode::kDisplayLost, "The X display went away");
      if (image) {
        deliverFrame(*image, grabbed);
      } else {
        deliverIdle(tick);
      }
      // After a late tick the next is a whole interval later, never a burst;
      // a tick a little late keeps the cadence.
      const bool late = ranAt - due > interval / 2;
      due = (late ? ranAt : due) + interval;
    }
  }

  // Fresh memory is slow to touch the first time (some 25 ms for a 1080p
  // image on a virtual machine), so the first pixel buffer is made while the
  // recording is set up, rather than at the first grab.
  void touchFirstBuffer() {
    if (configuration_.width == 0 || configuration_.height == 0) return;
    poolWidth_ = static_cast<int>(configuration_.width);
    poolHeight_ = static_cast<int>(configuration_.height);
    pool_ = std::make_unique<PixelBufferPool>(poolWidth_, poolHeight_);
    // Back on the pool's shelf as soon as it is made.
    pool_->acquire();
  }

  void deliverFrame(const ServerImage& image, MediaTime time) {
    const int width =
        configuration_.width > 0 ? static_cast<int>(configuration_.width) : image.width();
    const int height =
        configuration_.height > 0 ? static_cast<int>(configuration_.height) : image.height();
    if (!pool_ || poolWidth_ != width || poolHeight_ != height) {
      pool_ = std::make_unique<PixelBufferPool>(width, height);
      poolWidth_ = width;
      poolHeight_ = height;
    }
    auto pixels = pool_->acquire();
    auto converted = scaler_->convert(image.bytes(), image.width(), image.height(),
                                      image.bytesPerRow(), *pixels);
    if (!converted) {
      // The recycled buffer still holds an older frame: the last image stands instead.
      if (!scalingFailureReported_) report("warning: " + converted.error().description);
      scalingFailureReported_ = true;
      deliverIdle(time);
      return;
    }
    SampleBuffer sample;
    sample.attachments = SampleBuffer::Attachments{platform::kFrameStatusComplete};
    sample.pixelBuffer = std::move(pixels);
    sample.timing = platform::SampleTiming{interval_, time, MediaTime::invalid()};
    deliver(platform::kStreamOutputScreen, sample);
  }

  void deliverIdle(MediaTime time) {
    SampleBuffer sample;
    sample.attachments = SampleBuffer::Attachments{platform::kFrameStatusIdle};
    sample.timing = platform::SampleTiming{interval_, time, MediaTime::invalid()};
    deliver(platform::kStreamOutputScreen, sample);
  }

  // Posts one task per sample to the output's queue. When the queue already
  // holds its depth, the sample is dropped: the next one handed over carries
  // the count of frames dropped before it.
  void deliver(platform::StreamOutputType type, const SampleBuffer& sample) {
    std::lock_guard lock(mutex_);
    auto found = outputs_.find(type);
    if (found == outputs_.end() || !found->second.queue) return;
    Output& output = found->second;
    if (output.queued->load() >= kQueueDepth) {
      ++output.droppedSinceLast;
      return;
    }
    SampleBuffer handed = sample;
    if (output.droppedSinceLast > 0) {
      handed.attachments = handed.attachments.value_or(SampleBuffer::Attachments{});
      handed.attachments->framesDroppedBefore = output.droppedSinceLast;
    }
    output.droppedSinceLast = 0;
    ++*output.queued;
    output.queue->post(
        [stream = weak_from_this(), output = output.output, handed, type, queued = output.queued] {
          auto self = stream.lock();
          auto receiver = output.lock();
          if (self && receiver) receiver->didOutputSampleBuffer(*self, handed, type);
          --*queued;
        });
  }

  platform::HostClock& clock_;
  const MediaServicesAccess media_;
  const platform::ContentFilter filter_;
  const platform::StreamConfiguration configuration_;
  const MediaTime interval_;
  const std::weak_ptr<platform::StreamDelegate> delegate_;

  std::mutex mutex_;
  std::condition_variable wake_;  // signalled with mutex_ when stopping_ is set
  bool started_ = false;          // guarded by mutex_
  bool stopping_ = false;         // guarded by mutex_
  std::map<platform::StreamOutputType, Output> outputs_;  // guarded by mutex_
  std::thread thread_;                                    // the capture thread; guarded by mutex_
  CompletionThread completions_;                          // runs the stop completions

  // Capture thread only.
  std::unique_ptr<PixelBufferPool> pool_;
  int poolWidth_ = 0;
  int poolHeight_ = 0;
  std::future<platform::Result<Prepared>> prepared_;  // set once, before the start
  std::unique_ptr<ImageScaler> scaler_;
  bool scalingFailureReported_ = false;
};

class X11CaptureStreams : public platform::CaptureStreamFactory {
 public:
  X11CaptureStreams(platform::HostClock& clock, MediaServicesAccess media)
      : clock_(clock), media_(std::move(media)) {}

  std::shared_ptr<platform::CaptureStream> createStream(
      const platform::ContentFilter& filter, const platform::StreamConfiguration& configuration,
      std::weak_ptr<platform::StreamDelegate> delegate) override {
    auto stream = std::make_shared<X11CaptureStream>(clock_, media_, filter, configuration,
                                                     std::move(delegate));
    stream->beginPreparing(preparing_);
    return stream;
  }

 private:
  platform::HostClock& clock_;
  const MediaServicesAccess media_;
  // Made with the factory, before the media module loads: while the loader
  // maps a module, no new thread can start, so a stream's preparation runs
  // on this one.
  platform::SerialQueue preparing_{"x11.prepare"};
};

}  // namespace

std::unique_ptr<platform::CaptureStreamFactory> makeX11CaptureStreams(platform::HostClock& clock,
                                                                      MediaServicesAccess media) {
  return std::make_unique<X11CaptureStreams>(clock, std::move(media));
}

}  // namespace qc::linux_desktop
