#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/capture_stream.h"
#include "platform/clock.h"
#include "platform/linux/capture/paced_capture_stream.h"
#include "platform/linux/media_module/media_services.h"
#include "platform/linux/owned_fd.h"
#include "platform/linux/wayland/raw_frame_converter.h"
#include "platform/linux/wayland/shared_output_window.h"
#include "platform/linux/wayland/stream_pointer.h"

namespace qc::linux_desktop {

// The screen of one PipeWire node (a screen cast the portal started), as
// BGRA samples of the configured size. The compositor sends an image only
// when the screen changed, so the stream paces itself: each frame interval
// hands over the newest image received since the last as a complete sample,
// else an idle sample. Samples are timed on the host clock. A node, stream or
// daemon that goes away stops the stream, told once through the delegate's
// streamFailed. Audio is not its job. The cursor metadata of its buffers
// goes to a pointer, when it is given one, until the stream ends.
class PipeWireCaptureStream : public PacedCaptureStream {
 public:
  // remote: the descriptor OpenPipeWireRemote gave, owned by the stream;
  // none connects to the user's own daemon. The image scaler comes from
  // media once the capture starts. pointer, placed by the caller, may be
  // none. With a window, each image is cut to it. imageSized, unless none,
  // hears each image's size (PipeWireVideoReceiver::Handlers::imageSized).
  static std::shared_ptr<PipeWireCaptureStream> make(
      platform::HostClock& clock, MediaServicesAccess media, OwnedFd remote, uint32_t nodeId,
      const platform::StreamSettings& configuration,
      std::weak_ptr<platform::StreamDelegate> delegate,
      std::shared_ptr<StreamPointer> pointer = nullptr,
      std::shared_ptr<SharedOutputWindow> window = nullptr,
      std::function<void(int width, int height)> imageSized = nullptr);

  // endWithError stops the capture as if the node had gone (the portal
  // closed the session).

  // The node's source as the compositor showed it at taken (host clock), got
  // some other way, as PipeWire would send it: it stands for the first image
  // until PipeWire sends one, and is dropped when PipeWire was first. The
  // compositor may send a still screen's first image only once something on
  // it changes. Any thread.
  virtual void offerFirstImage(const RawVideoFrame& image, platform::MediaTime taken) = 0;

 protected:
  using PacedCaptureStream::PacedCaptureStream;
};

}  // namespace qc::linux_desktop
