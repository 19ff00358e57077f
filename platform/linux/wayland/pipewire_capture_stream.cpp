#include "platform/linux/wayland/pipewire_capture_stream.h"

#include <mutex>
#include <optional>
#include <utility>

#include "platform/linux/wayland/cast_image_shaper.h"
#include "platform/linux/wayland/pipewire_video_receiver.h"
#include "platform/linux/wayland/wayland_errors.h"

namespace qc::linux_desktop {
namespace {

using platform::Error;
using platform::MediaSample;
using platform::MediaTime;

class PacedPipeWireStream : public PipeWireCaptureStream {
 public:
  PacedPipeWireStream(platform::HostClock& clock, MediaServicesAccess media, OwnedFd remote,
                      uint32_t nodeId, const platform::StreamSettings& configuration,
                      std::weak_ptr<platform::StreamDelegate> delegate,
                      std::shared_ptr<StreamPointer> pointer,
                      std::shared_ptr<SharedOutputWindow> window,
                      std::function<void(int, int)> imageSized)
      : PipeWireCaptureStream(std::make_shared<platform::SerialQueue>("pw.pacing"),
                              frameIntervalOf(configuration), std::move(delegate),
                              waylandError(WaylandErrorCode::alreadyStarted, {})),
        clock_(clock),
        media_(std::move(media)),
        nodeId_(nodeId),
        window_(std::move(window)),
        configuration_(configuration),
        pointer_(std::move(pointer)),
        imageSized_(std::move(imageSized)),
        remote_(std::move(remote)) {}

  void offerFirstImage(const RawVideoFrame& image, MediaTime taken) override {
    {
      std::lock_guard lock(newestMutex_);
      if (pipeWireSent_) return;
    }
    auto media = media_();
    if (!media) return;
    // A shaper of its own: the receiver's belongs to PipeWire's thread.
    CastImageShaper shaper(static_cast<int>(configuration_.width),
                           static_cast<int>(configuration_.height), window_,
                           (*media)->makeImageScaler());
    auto shaped = shaper.shape(image);
    if (!shaped || !*shaped) return;
    std::lock_guard lock(newestMutex_);
    if (!pipeWireSent_) newest_ = Image{std::move(*shaped), taken};
  }

 private:
  platform::Result<void> begin() override {
    PipeWireVideoReceiver::Handlers handlers;
    handlers.image = [this](std::shared_ptr<const platform::FrameImage> image, MediaTime time) {
      std::lock_guard lock(newestMutex_);
      newest_ = Image{std::move(image), time};
      pipeWireSent_ = true;
    };
    handlers.ended = [this](const Error& error) { endWithError(error); };
    handlers.notice = [this](const std::string& line) { report(line); };
    handlers.imageSized = imageSized_;
    if (pointer_) {
      handlers.cursor = [pointer = pointer_](const CursorMetadata& metadata, int width,
                                             int height) {
        pointer->update(metadata, width, height);
      };
    }
    const PipeWireVideoReceiver::Target target{nodeId_, static_cast<int>(configuration_.width),
                                               static_cast<int>(configuration_.height), window_};
    auto media = media_();
    if (!media) return media.error();
    auto receiver = PipeWireVideoReceiver::connect(
        std::move(remote_), target, (*media)->makeImageScaler(), clock_, std::move(handlers));
    if (!receiver) return receiver.error();
    receiver_ = std::move(*receiver);
    return {};
  }

  platform::Result<void> tick() override {
    std::optional<Image> image;
    {
      std::lock_guard lock(newestMutex_);
      image = std::exchange(newest_, std::nullopt);
    }
    MediaSample sample;
    const bool complete = image.has_value();
    sample.frameStatus = complete ? platform::FrameStatus::complete : platform::FrameStatus::idle;
    if (complete) sample.image = std::move(image->pixels);
    // An image taken from PipeWire just before the last tick but stored
    // just after it comes a little after that tick's sample, never before.
    MediaTime time = complete ? image->received : clock_.now();
    if (previous_.isValid() && platform::compare(time, previous_) <= 0) {
      time = platform::add(previous_, MediaTime::make(1, 1'000'000'000));
    }
    previous_ = time;
    sample.timing = platform::SampleTiming{interval_, time, MediaTime::invalid()};
    deliver(sample);
    return {};
  }

  // PipeWire's thread ends before the delegate hears of it.
  void end() override {
    receiver_.reset();
    if (pointer_) pointer_->forget();
  }

  struct Image {
    std::shared_ptr<const platform::FrameImage> pixels;
    MediaTime received;  // host clock
  };

  platform::HostClock& clock_;
  const MediaServicesAccess media_;
  const uint32_t nodeId_;
  const std::shared_ptr<SharedOutputWindow> window_;  // none: the whole image
  const platform::StreamSettings configuration_;
  const std::shared_ptr<StreamPointer> pointer_;    // may be none
  const std::function<void(int, int)> imageSized_;  // may be none

  std::mutex newestMutex_;
  std::optional<Image> newest_;  // received since the last tick; guarded by newestMutex_
  bool pipeWireSent_ = false;    // an image came from PipeWire; guarded by newestMutex_

  // The stream's queue only.
  OwnedFd remote_;                             // handed to the receiver at the start
  MediaTime previous_ = MediaTime::invalid();  // the last sample's time
  // Last: its handlers, on PipeWire's thread, use the fields above.
  std::unique_ptr<PipeWireVideoReceiver> receiver_;
};

}  // namespace

std::shared_ptr<PipeWireCaptureStream> PipeWireCaptureStream::make(
    platform::HostClock& clock, MediaServicesAccess media, OwnedFd remote, uint32_t nodeId,
    const platform::StreamSettings& configuration, std::weak_ptr<platform::StreamDelegate> delegate,
    std::shared_ptr<StreamPointer> pointer, std::shared_ptr<SharedOutputWindow> window,
    std::function<void(int, int)> imageSized) {
  return std::make_shared<PacedPipeWireStream>(
      clock, std::move(media), std::move(remote), nodeId, configuration, std::move(delegate),
      std::move(pointer), std::move(window), std::move(imageSized));
}

}  // namespace qc::linux_desktop
