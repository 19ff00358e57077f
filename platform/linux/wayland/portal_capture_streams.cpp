#include "platform/linux/wayland/portal_capture_streams.h"

#include <atomic>
#include <mutex>
#include <semaphore>
#include <vector>

#include "platform/linux/wake_fd.h"
#include "platform/linux/wayland/output_screen_copy.h"
#include "platform/linux/wayland/picked_window.h"
#include "platform/linux/wayland/pipewire_capture_stream.h"
#include "platform/linux/wayland/portal_screen_cast.h"
#include "platform/linux/wayland/screen_cast_placement.h"
#include "platform/linux/wayland/sway_window_recording.h"
#include "platform/linux/wayland/wayland_errors.h"
#include "platform/serial_queue.h"

namespace qc::linux_desktop {
namespace {

using platform::Error;
using Completion = platform::CaptureStream::Completion;

std::string describeSource(const ScreenCastStream& source) {
  // Not by its source type: xdg-desktop-portal-wlr 0.7 calls its monitors
  // windows.
  std::string text = "the desktop shares";
  if (source.x && source.y) {
    text += " the area at " + std::to_string(*source.x) + "," + std::to_string(*source.y);
  }
  if (source.width && source.height) {
    text += " of " + std::to_string(*source.width) + "x" + std::to_string(*source.height);
  }
  return text + " (PipeWire node " + std::to_string(source.nodeId) + ")";
}

// A window's stream has no place on the desktop, and mutter gives it the
// monitor's size.
std::string describePickedWindow(const ScreenCastStream& source) {
  return "the desktop shares the window picked in its dialog (PipeWire node " +
         std::to_string(source.nodeId) + ")";
}

// The portal session lives on a queue of its own, which starts it, waits for
// the desktop to close it and then runs the stop; the PipeWire stream inside
// does the capturing. Outputs and the delegate see this stream, never the inner one.
class PortalCaptureStream : public platform::CaptureStream,
                            public platform::StreamDelegate,
                            public std::enable_shared_from_this<PortalCaptureStream> {
 public:
  PortalCaptureStream(platform::HostClock& clock, MediaServicesAccess media,
                      const platform::StreamContent& content,
                      const platform::StreamSettings& configuration,
                      std::weak_ptr<platform::StreamDelegate> delegate,
                      std::shared_ptr<StreamPointer> pointer,
                      std::shared_ptr<PickedWindow> pickedWindow)
      : clock_(clock),
        media_(std::move(media)),
        content_(content),
        configuration_(configuration),
        delegate_(std::move(delegate)),
        pointer_(std::move(pointer)),
        pickedWindow_(std::move(pickedWindow)) {}

  ~PortalCaptureStream() override {
    if (wake_) wake_->raise();
  }

  platform::Result<void> attachOutput(std::weak_ptr<platform::StreamOutput> output,
                                      std::shared_ptr<platform::SerialQueue> queue) override {
    std::lock_guard lock(mutex_);
    if (inner_) return inner_->attachOutput(std::move(output), std::move(queue));
    outputs_.push_back({std::move(output), std::move(queue)});
    return {};
  }

  void start(Completion completion) override {
    auto wake = WakeFd::create();
    if (!wake) {
      completion(wake.error());
      return;
    }
    std::lock_guard lock(mutex_);
    if (wake_) {
      completion(
          waylandError(WaylandErrorCode::alreadyStarted, "The capture stream already started"));
      return;
    }
    wake_.emplace(std::move(*wake));
    sessionQueue().post([this, completion = std::move(completion)] { runSession(completion); });
  }

  void stop(Completion completion) override {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    if (wake_) wake_->raise();
    // Runs once the session has ended, never on the caller's thread; the task
    // keeps the stream alive.
    sessionQueue().post([self = shared_from_this(), completion = std::move(completion)] {
      std::shared_ptr<PipeWireCaptureStream> inner;
      {
        std::lock_guard lock(self->mutex_);
        inner = self->inner_;
      }
      if (inner) {
        auto stopped = std::make_shared<std::binary_semaphore>(0);
        inner->stop([stopped](platform::Result<void>) { stopped->release(); });
        stopped->acquire();
      }
      completion(platform::Result<void>());
    });
  }

  void streamFailed(platform::CaptureStream&, const Error& error) override {
    auto delegate = delegate_.lock();
    if (!delegate) return;
    // The desktop ends a window's cast when the window closes: its node goes
    // and the session closes, whichever is told first.
    if (picked_ && (isWaylandError(error, WaylandErrorCode::streamEnded) ||
                    isWaylandError(error, WaylandErrorCode::sessionClosed))) {
      pickedWindow_->closed();
      delegate->streamFailed(*this, windowClosedError(platform::kPickedWindowId));
      return;
    }
    delegate->streamFailed(*this, error);
  }

  void streamNotice(platform::CaptureStream&, const std::string& notice) override {
    report(notice);
  }

 private:
  struct PendingOutput {
    std::weak_ptr<platform::StreamOutput> output;
    std::shared_ptr<platform::SerialQueue> queue;
  };

  // Made by the first start or stop; caller holds mutex_.
  platform::SerialQueue& sessionQueue() {
    if (!session_) session_.emplace("portal.session");
    return *session_;
  }

  void report(const std::string& notice) {
    if (auto delegate = delegate_.lock()) delegate->streamNotice(*this, notice);
  }

  void runSession(const Completion& completion) {
    const bool oneWindow = content_.kind == platform::StreamContent::Kind::window;
    const uint32_t windowId = content_.window.id;
    // The desktop's own window: its stream is the window, nothing to cut.
    const bool picked =
        oneWindow && windowId == platform::kPickedWindowId && pickedWindow_->offered();
    picked_ = picked;
    if (oneWindow && !picked) {
      if (auto refusal = windowRecordingRefusal(windowId)) {
        completion(*refusal);
        return;
      }
    }
    auto cast = picked ? pickedWindow_->takeCast(wake_->fd())
                       : PortalScreenCast::start(tokens_, wake_->fd());
    if (!cast) {
      completion(cast.error());
      return;
    }
    const ScreenCastStream source = (*cast)->streams().front();
    report("screen cast: " + (picked ? describePickedWindow(source) : describeSource(source)));
    std::shared_ptr<SharedOutputWindow> window;
    if (oneWindow && !picked) {
      auto placed = windowOnSharedOutput(windowId, source);
      if (!placed) {
        completion(placed.error());
        return;
      }
      window = std::move(*placed);
    }
    if (!oneWindow && source.width && source.height &&
        (*source.width != content_.display.width || *source.height != content_.display.height)) {
      report("warning: the shared screen is scaled to the display asked for (" +
             std::to_string(content_.display.width) + "x" +
             std::to_string(content_.display.height) + ")");
    }
    if (!content_.excludedWindows.empty()) {
      report("warning: the screen-cast portal cannot leave windows out; they are recorded");
    }
    std::shared_ptr<StreamPointer> pointer;
    if ((*cast)->cursorAsMetadata()) {
      pointer = pointer_;
      auto outputs = readWaylandOutputs();
      pointer->place(
          placeScreenCastStream(source, outputs ? *outputs : std::vector<WaylandOutput>{}));
    } else {
      report(
          "warning: pointer positions and cursor shapes are not available on this desktop: its "
          "screen-cast portal gives no cursor metadata");
    }
    auto remote = (*cast)->openPipeWireRemote();
    if (!remote) {
      completion(remote.error());
      return;
    }
    std::function<void(int, int)> imageSized;
    if (picked) {
      imageSized = [pickedWindow = pickedWindow_](int width, int height) {
        pickedWindow->imageSized(width, height);
      };
    }
    auto inner = PipeWireCaptureStream::make(clock_, media_, std::move(*remote), source.nodeId,
                                             configuration_, weak_from_this(), pointer, window,
                                             std::move(imageSized));
    {
      std::lock_guard lock(mutex_);
      if (stopping_) {
        completion(waylandError(WaylandErrorCode::sessionClosed,
                                "The capture stopped before the screen cast started"));
        return;
      }
      for (PendingOutput& pending : outputs_) {
        if (auto added = inner->attachOutput(std::move(pending.output), std::move(pending.queue));
            !added) {
          completion(added.error());
          return;
        }
      }
      outputs_.clear();
      inner_ = inner;
    }
    inner->start(completion);
    // sway's portal may send no first image while the screen stays still:
    // the compositor's own copy of the granted output stands in. A window
    // picked in the desktop's dialog is no output.
    if (!picked) {
      if (auto still = copyOutputShownBy(source, clock_, wake_->fd())) {
        inner->offerFirstImage(still->frame(), still->taken);
      }
    }
    std::unique_ptr<SwayWindowFollower> follower;
    if (window) {
      auto followed = followWindow(windowId, window, inner);
      if (followed) {
        follower = std::move(*followed);
      } else {
        inner->endWithError(followed.error());
      }
    }
    auto closed = (*cast)->waitUntilClosed(wake_->fd());
    if (!closed) {
      inner->endWithError(closed.error());
    } else if (*closed) {
      inner->endWithError(
          waylandError(WaylandErrorCode::sessionClosed, "The desktop ended the screen cast"));
    }
  }

  platform::HostClock& clock_;
  const MediaServicesAccess media_;
  const platform::StreamContent content_;
  const platform::StreamSettings configuration_;
  const std::weak_ptr<platform::StreamDelegate> delegate_;
  const std::shared_ptr<StreamPointer> pointer_;
  const std::shared_ptr<PickedWindow> pickedWindow_;
  const RestoreTokenStore tokens_{RestoreTokenStore::defaultFolder()};

  std::mutex mutex_;
  std::optional<WakeFd> wake_;          // made by the start; guarded by mutex_
  bool stopping_ = false;               // guarded by mutex_
  std::vector<PendingOutput> outputs_;  // until the inner stream exists; guarded by mutex_
  std::shared_ptr<PipeWireCaptureStream> inner_;  // guarded by mutex_
  std::atomic<bool> picked_ = false;  // the picked window's cast; set on the session queue
  // Last, so that it is gone (its tasks run) before the members they use.
  std::optional<platform::SerialQueue> session_;  // guarded by mutex_
};

class PortalCaptureStreams : public platform::CaptureStreamFactory {
 public:
  PortalCaptureStreams(platform::HostClock& clock, MediaServicesAccess media,
                       std::shared_ptr<StreamPointer> pointer,
                       std::shared_ptr<PickedWindow> pickedWindow)
      : clock_(clock),
        media_(std::move(media)),
        pointer_(std::move(pointer)),
        pickedWindow_(std::move(pickedWindow)) {}

  std::shared_ptr<platform::CaptureStream> createStream(
      const platform::StreamContent& content, const platform::StreamSettings& configuration,
      std::weak_ptr<platform::StreamDelegate> delegate) override {
    return std::make_shared<PortalCaptureStream>(clock_, media_, content, configuration,
                                                 std::move(delegate), pointer_, pickedWindow_);
  }

 private:
  platform::HostClock& clock_;
  const MediaServicesAccess media_;
  const std::shared_ptr<StreamPointer> pointer_;
  const std::shared_ptr<PickedWindow> pickedWindow_;
};

}  // namespace

std::unique_ptr<platform::CaptureStreamFactory> makePortalCaptureStreams(
    platform::HostClock& clock, MediaServicesAccess media, std::shared_ptr<StreamPointer> pointer,
    std::shared_ptr<PickedWindow> pickedWindow) {
  return std::make_unique<PortalCaptureStreams>(clock, std::move(media), std::move(pointer),
                                                std::move(pickedWindow));
}

}  // namespace qc::linux_desktop
