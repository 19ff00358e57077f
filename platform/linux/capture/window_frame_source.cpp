#include "platform/linux/capture/window_frame_source.h"

#include <X11/extensions/Xcomposite.h>

#include "platform/linux/capture/damage_watch.h"
#include "platform/linux/capture/offscreen_canvas.h"
#include "platform/linux/capture/window_painter.h"
#include "platform/linux/x11/x11_client_windows.h"
#include "platform/linux/x11/x11_connection.h"
#include "platform/linux/x11/x11_errors.h"

namespace qc::linux_desktop {
namespace {

class WindowFrameSource : public FrameSource {
 public:
  WindowFrameSource(Display* display, Window client, Window frame)
      : display_(display), client_(client) {
    XSelectInput(display_, client_, StructureNotifyMask);
    follow(frame);
  }

  ~WindowFrameSource() override {
    X11ErrorTrap trap(display_);
    damage_.reset();
    XCompositeUnredirectWindow(display_, frame_, CompositeRedirectAutomatic);
  }

  void handleEvent(const XEvent& event) override {
    damage_->handleEvent(event);
    switch (event.type) {
      case DestroyNotify:
        if (event.xdestroywindow.window == client_) {
          failure_ = x11Error(X11ErrorCode::kWindowClosed,
                              "The captured window " + std::to_string(client_) + " was closed");
        } else if (event.xdestroywindow.window == frame_) {
          refollow();
        }
        break;
      case ReparentNotify:
        if (event.xreparent.window == client_) refollow();
        break;
      case ConfigureNotify:
      case MapNotify:
        if (event.xany.window == frame_) damage_->markChanged();
        break;
      default:
        break;
    }
  }

  std::optional<platform::Error> failure() const override { return failure_; }

  const ShmImage* grabIfChanged() override {
    if (failure_ || !damage_->takeChange()) return nullptr;
    XWindowAttributes attributes{};
    {
      X11ErrorTrap trap(display_);
      if (!XGetWindowAttributes(display_, frame_, &attributes) || trap.error()) return nullptr;
    }
    // An unmapped window keeps its last image; the stream goes idle meanwhile.
    if (attributes.map_state != IsViewable) return nullptr;
    const int width = attributes.width + 2 * attributes.border_width;
    const int height = attributes.height + 2 * attributes.border_width;
    if (!canvas_ || canvas_->width() != width || canvas_->height() != height) {
      canvas_ = OffscreenCanvas::create(display_, width, height);
      if (!canvas_) return nullptr;
    }
    canvas_->clear();
    paintWindow(display_, frame_, canvas_->picture(), attributes.x, attributes.y);
    return canvas_->read();
  }

 private:
  // The window manager may put the client into a new frame (or none).
  void refollow() {
    if (auto frame = topLevelOf(display_, client_)) {
      follow(*frame);
    } else {
      failure_ = x11Error(X11ErrorCode::kWindowClosed,
                          "The captured window " + std::to_string(client_) + " was closed");
    }
  }

  void follow(Window frame) {
    X11ErrorTrap trap(display_);
    damage_.reset();
    frame_ = frame;
    // Redirected frames keep their own pixels even where other windows cover them.
    XCompositeRedirectWindow(display_, frame_, CompositeRedirectAutomatic);
    if (frame_ != client_) XSelectInput(display_, frame_, StructureNotifyMask);
    damage_ = DamageWatch::create(display_, frame_);
  }

  Display* display_;
  Window client_;
  Window frame_ = None;  // the child of the root that holds the client
  std::unique_ptr<DamageWatch> damage_;
  std::unique_ptr<OffscreenCanvas> canvas_;  // the frame's size
  std::optional<platform::Error> failure_;
};

}  // namespace

std::unique_ptr<FrameSource> makeWindowFrameSource(Display* display, Window client,
                                                   std::optional<platform::Error>& error) {
  int eventBase = 0;
  int errorBase = 0;
  if (!XCompositeQueryExtension(display, &eventBase, &errorBase) ||
      !XDamageQueryExtension(display, &eventBase, &errorBase)) {
    error = x11Error(X11ErrorCode::kUnsupported,
                     "The X server lacks the Composite or DAMAGE extension needed for capture");
    return nullptr;
  }
  const auto frame = client == None ? std::nullopt : topLevelOf(display, client);
  if (!frame) {
    error = x11Error(X11ErrorCode::kWindowClosed,
                     "The window " + std::to_string(client) + " does not exist");
    return nullptr;
  }
  return std::make_unique<WindowFrameSource>(display, client, *frame);
}

}  // namespace qc::linux_desktop
