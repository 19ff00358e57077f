#include "platform/linux/capture/x11_capture_stream.h"

#include <optional>
#include <utility>

#include "platform/linux/capture/display_frame_source.h"
#include "platform/linux/capture/excluding_frame_source.h"
#include "platform/linux/capture/frame_image_pool.h"
#include "platform/linux/capture/paced_capture_stream.h"
#include "platform/linux/capture/window_frame_source.h"
#include "platform/linux/media_module/media_services.h"
#include "platform/linux/x11/x11_connection.h"
#include "platform/linux/x11/x11_errors.h"
#include "platform/serial_queue.h"

namespace qc::linux_desktop {
namespace {

using platform::Error;
using platform::MediaSample;
using platform::MediaTime;

platform::Result<std::unique_ptr<FrameSource>> makeFrameSource(
    Display* display, const platform::StreamContent& content) {
  if (content.kind == platform::StreamContent::Kind::window) {
    return makeWindowFrameSource(display, content.window.id);
  }
  for (const X11Monitor& monitor : readMonitors(display)) {
    if (monitor.id != content.display.id) continue;
    if (content.excludedWindows.empty()) return makeDisplayFrameSource(display, monitor);
    std::vector<Window> excluded;
    for (const platform::WindowInfo& window : content.excludedWindows) {
      excluded.push_back(window.id);
    }
    return makeExcludingFrameSource(display, monitor, std::move(excluded));
  }
  return x11Error(X11ErrorCode::noSuchDisplay,
                  "No display with id " + std::to_string(content.display.id));
}

// Grabs on its own connection, on the stream's queue: the preparation from
// the stream's making on, then one grab per frame interval.
class X11CaptureStream : public PacedCaptureStream {
 public:
  X11CaptureStream(std::shared_ptr<platform::SerialQueue> queue, platform::HostClock& clock,
                   MediaServicesAccess media, const platform::StreamContent& content,
                   const platform::StreamSettings& configuration,
                   std::weak_ptr<platform::StreamDelegate> delegate)
      : PacedCaptureStream(std::move(queue), frameIntervalOf(configuration), std::move(delegate),
                           x11Error(X11ErrorCode::alreadyStarted, {})),
        clock_(clock),
        media_(std::move(media)),
        content_(content),
        configuration_(configuration) {}

  // The connection, the frame source, a first read and the first pixel
  // buffer are made on the stream's queue while the caller sets up the rest
  // of the recording; frames flow from start on.
  void beginPreparing() {
    queue().post([self = std::static_pointer_cast<X11CaptureStream>(shared_from_this())] {
      self->prepared_ = self->prepare();
    });
  }

 private:
  struct Prepared {
    X11Connection connection;
    std::unique_ptr<FrameSource> source;  // on the connection
  };

  platform::Result<Prepared> prepare() {
    Prepared prepared{openX11Connection(), nullptr};
    if (!prepared.connection) {
      return x11Error(X11ErrorCode::noDisplay, "Cannot open the X display");
    }
    auto source = makeFrameSource(prepared.connection.get(), content_);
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

  platform::Result<void> begin() override {
    if (!prepared_) return x11Error(X11ErrorCode::noDisplay, "Cannot open the X display");
    if (!*prepared_) return prepared_->error();
    if (!ServerImage::sharedMemoryAvailable((*prepared_)->connection.get())) {
      report(
          "warning: the X server shares no memory (MIT-SHM); frames are read through the "
          "connection, which is slower");
    }
    return {};
  }

  platform::Result<void> tick() override {
    const X11Connection& connection = (*prepared_)->connection;
    FrameSource& source = *(*prepared_)->source;
    Display* display = connection.get();
    const MediaTime tick = clock_.now();
    while (!connection.lost() && XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      source.handleEvent(event);
    }
    if (auto failure = source.failure()) return *failure;
    const MediaTime grabbed = clock_.now();
    const ServerImage* image = connection.lost() ? nullptr : source.grabIfChanged();
    if (connection.lost()) return x11Error(X11ErrorCode::displayLost, "The X display went away");
    if (image) {
      deliverFrame(*image, grabbed);
    } else {
      deliverIdle(tick);
    }
    return {};
  }

  // The connection closes on the queue that used it.
  void end() override { prepared_.reset(); }

  // Fresh memory is slow to touch the first time (some 25 ms for a 1080p
  // image on a virtual machine), so the first frame image is made while the
  // recording is set up, rather than at the first grab.
  void touchFirstBuffer() {
    if (configuration_.width == 0 || configuration_.height == 0) return;
    poolWidth_ = static_cast<int>(configuration_.width);
    poolHeight_ = static_cast<int>(configuration_.height);
    pool_ = std::make_unique<FrameImagePool>(poolWidth_, poolHeight_);
    // Back on the pool's shelf as soon as it is made.
    pool_->acquire();
  }

  void deliverFrame(const ServerImage& image, MediaTime time) {
    const int width =
        configuration_.width > 0 ? static_cast<int>(configuration_.width) : image.width();
    const int height =
        configuration_.height > 0 ? static_cast<int>(configuration_.height) : image.height();
    if (!pool_ || poolWidth_ != width || poolHeight_ != height) {
      pool_ = std::make_unique<FrameImagePool>(width, height);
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
    MediaSample sample;
    sample.image = std::move(pixels);
    sample.timing = platform::SampleTiming{interval_, time, MediaTime::invalid()};
    deliver(sample);
  }

  void deliverIdle(MediaTime time) {
    MediaSample sample;
    sample.frameStatus = platform::FrameStatus::idle;
    sample.timing = platform::SampleTiming{interval_, time, MediaTime::invalid()};
    deliver(sample);
  }

  platform::HostClock& clock_;
  const MediaServicesAccess media_;
  const platform::StreamContent content_;
  const platform::StreamSettings configuration_;

  // The stream's queue only.
  std::optional<platform::Result<Prepared>> prepared_;  // none before the preparation ran
  std::unique_ptr<FrameImagePool> pool_;
  int poolWidth_ = 0;
  int poolHeight_ = 0;
  std::unique_ptr<ImageScaler> scaler_;
  bool scalingFailureReported_ = false;
};

class X11CaptureStreams : public platform::CaptureStreamFactory {
 public:
  X11CaptureStreams(platform::HostClock& clock, MediaServicesAccess media)
      : clock_(clock), media_(std::move(media)) {}

  std::shared_ptr<platform::CaptureStream> createStream(
      const platform::StreamContent& content, const platform::StreamSettings& configuration,
      std::weak_ptr<platform::StreamDelegate> delegate) override {
    auto queue = std::exchange(spareQueue_, nullptr);
    if (!queue) queue = std::make_shared<platform::SerialQueue>(kQueueLabel);
    auto stream = std::make_shared<X11CaptureStream>(std::move(queue), clock_, media_, content,
                                                     configuration, std::move(delegate));
    stream->beginPreparing();
    return stream;
  }

 private:
  static constexpr const char* kQueueLabel = "x11.capture";

  platform::HostClock& clock_;
  const MediaServicesAccess media_;
  // The first stream's queue, made with the factory before the media module
  // loads: while the loader maps a module no new thread can start, and the
  // stream prepares meanwhile. Later streams make their own.
  std::shared_ptr<platform::SerialQueue> spareQueue_ =
      std::make_shared<platform::SerialQueue>(kQueueLabel);
};

}  // namespace

std::unique_ptr<platform::CaptureStreamFactory> makeX11CaptureStreams(platform::HostClock& clock,
                                                                      MediaServicesAccess media) {
  return std::make_unique<X11CaptureStreams>(clock, std::move(media));
}

}  // namespace qc::linux_desktop
