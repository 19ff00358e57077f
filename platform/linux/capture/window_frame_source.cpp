#include "platform/linux/capture/window_frame_source.h"

#include <X11/extensions/Xcomposite.h>

#include "platform/linux/capture/damage_watch.h"
#include "platform/linux/capture/offscreen_canvas.h"
#include "platform/linux/capture/top_level_windows.h"
#include "platform/linux/capture/window_painter.h"
#include "platform/linux/x11/x11_connection.h"
#include "platform/linux/x11/x11_errors.h"

namespace qc::linux_desktop {
namespace {

bool sameShape(const TopLevelWindow* a, const TopLevelWindow* b) {
  if (!a || !b) return a == b;
  return a->mapped == b->mapped && a->width == b->width && a->height == b->height;
}

class WindowFrameSource : public FrameSource {
 public:
  WindowFrameSource(Display* display, Window client)
      : display_(display), root_(DefaultRootWindow(display)), client_(client) {
    // Selected before the first look at the tree, so no change falls between.
    XSelectInput(display_, root_, SubstructureNotifyMask);
    windows_ = std::make_unique<TopLevelWindows>(display_, std::vector<Window>{client_});
    follow();
  }

  ~WindowFrameSource() override {
    X11ErrorTrap trap(display_);
    XSelectInput(display_, root_, NoEventMask);
    damage_.reset();
    if (frame_ != None) XCompositeUnredirectWindow(display_, frame_, CompositeRedirectAutomatic);
  }

  void handleEvent(const XEvent& event) override {
    if (damage_) damage_->handleEvent(event);
    if (event.type == DestroyNotify && event.xdestroywindow.window == frame_ && damage_) {
      damage_->forgetDrawable();
    }
    const std::optional<TopLevelWindow> before = shown();
    windows_->handleEvent(event);
    // The window manager may put the client into a new frame (or none).
    if (!failure_ && windows_->holderOf(client_).value_or(None) != frame_) follow();
    const std::optional<TopLevelWindow> after = shown();
    if (!sameShape(before ? &*before : nullptr, after ? &*after : nullptr)) reshaped_ = true;
  }

  std::optional<platform::Error> failure() const override { return failure_; }

  const ServerImage* grabIfChanged() override {
    if (failure_ || windows_->settling(TopLevelWindows::Clock::now())) return nullptr;
    const std::optional<TopLevelWindow> frame = shown();
    // An unmapped window keeps its last image; the stream goes idle meanwhile.
    if (!frame || !frame->mapped) return nullptr;
    if (!reshaped_ && !damage_->pending()) return nullptr;
    if (!canvas_ || canvas_->width() != frame->width || canvas_->height() != frame->height) {
      auto canvas = OffscreenCanvas::create(display_, frame->width, frame->height);
      if (!canvas) return nullptr;
      canvas_ = std::move(*canvas);
    }
    {
      X11ErrorTrap trap(display_);
      reshaped_ = false;
      damage_->clear();
      canvas_->clear();
      paintWindow(display_, *frame, canvas_->picture(), frame->x, frame->y);
      if (trap.error()) {
        windows_->reload();
        reshaped_ = true;
        return nullptr;
      }
    }
    auto image = canvas_->read();
    if (!image) {
      reshaped_ = true;
      return nullptr;
    }
    return *image;
  }

  // The canvas takes the window's size at the first grab.
  void warmUp() override {}

 private:
  std::optional<TopLevelWindow> shown() const {
    const TopLevelWindow* frame = windows_->find(frame_);
    return frame ? std::optional(*frame) : std::nullopt;
  }

  void follow() {
    X11ErrorTrap trap(display_);
    damage_.reset();
    if (frame_ != None) XCompositeUnredirectWindow(display_, frame_, CompositeRedirectAutomatic);
    frame_ = windows_->holderOf(client_).value_or(None);
    reshaped_ = true;
    if (frame_ == None) {
      failure_ = x11Error(X11ErrorCode::windowClosed,
                          "The captured window " + std::to_string(client_) + " was closed");
      return;
    }
    // Redirected frames keep their own pixels even where other windows cover them.
    XCompositeRedirectWindow(display_, frame_, CompositeRedirectAutomatic);
    damage_ = DamageWatch::create(display_, frame_);
  }

  Display* display_;
  Window root_;
  Window client_;
  std::unique_ptr<TopLevelWindows> windows_;
  Window frame_ = None;  // the child of the root that holds the client
  std::unique_ptr<DamageWatch> damage_;
  std::unique_ptr<OffscreenCanvas> canvas_;  // the frame's size
  bool reshaped_ = true;  // the frame was mapped, resized or replaced since the last look
  std::optional<platform::Error> failure_;
};

}  // namespace

platform::Result<std::unique_ptr<FrameSource>> makeWindowFrameSource(Display* display,
                                                                     Window client) {
  int eventBase = 0;
  int errorBase = 0;
  if (!XCompositeQueryExtension(display, &eventBase, &errorBase) ||
      !XDamageQueryExtension(display, &eventBase, &errorBase)) {
    return x11Error(X11ErrorCode::unsupported,
                    "The X server lacks the Composite or DAMAGE extension needed for capture");
  }
  auto source = client == None ? nullptr : std::make_unique<WindowFrameSource>(display, client);
  if (!source || source->failure()) {
    return x11Error(X11ErrorCode::windowClosed,
                    "The window " + std::to_string(client) + " does not exist");
  }
  return std::unique_ptr<FrameSource>(std::move(source));
}

}  // namespace qc::linux_desktop
