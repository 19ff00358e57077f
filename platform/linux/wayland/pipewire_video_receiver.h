#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/frame_image.h"
#include "platform/linux/media_module/media_services.h"
#include "platform/linux/owned_fd.h"
#include "platform/linux/wayland/cursor_metadata.h"
#include "platform/linux/wayland/shared_output_window.h"
#include "platform/result.h"

namespace qc::linux_desktop {

// Receives the images of one PipeWire video node (a screen cast) on a thread
// of PipeWire's own, as BGRA buffers of the target size. The compositor sends
// an image only when the screen changed.
class PipeWireVideoReceiver {
 public:
  // All run on PipeWire's thread, never after the receiver is gone.
  struct Handlers {
    // Each image, timed on the host clock when it was taken from PipeWire;
    // none converts none, and then the receiver needs no scaler.
    std::function<void(std::shared_ptr<const platform::FrameImage>, platform::MediaTime)> image;
    // Once, when the node, the stream or the daemon goes away.
    std::function<void(const platform::Error&)> ended;
    // A line the user should see; the stream keeps running.
    std::function<void(const std::string&)> notice;
    // The cursor metadata of every buffer, in order, with the stream's size
    // in pixels; none asks for no cursor metadata.
    std::function<void(const CursorMetadata&, int width, int height)> cursor;
    // Each image's size in pixels as the compositor sends it, its crop region
    // applied (a window's stream sends it in larger buffers); none asks for
    // nothing.
    std::function<void(int width, int height)> imageSized;
  };
  struct Target {
    uint32_t nodeId = 0;
    int width = 0;  // pixels; 0 keeps the size the compositor sends
    int height = 0;
    // Set: each image is cut to this window and scaled from there.
    std::shared_ptr<SharedOutputWindow> window;
  };

  // Connects through remote (an OpenPipeWireRemote descriptor; none: the
  // user's own daemon) and returns once the node is known to exist; images
  // are scaled by scaler.
  static platform::Result<std::unique_ptr<PipeWireVideoReceiver>> connect(
      OwnedFd remote, const Target& target, std::unique_ptr<ImageScaler> scaler,
      platform::HostClock& clock, Handlers handlers);
  // The connection is made by connect() only.
  struct Connection;
  explicit PipeWireVideoReceiver(std::unique_ptr<Connection> connection);
  ~PipeWireVideoReceiver();  // no handler runs after it returns
  PipeWireVideoReceiver(const PipeWireVideoReceiver&) = delete;
  PipeWireVideoReceiver& operator=(const PipeWireVideoReceiver&) = delete;

 private:
  std::unique_ptr<Connection> connection_;
};

}  // namespace qc::linux_desktop
