#include "platform/linux/excluding_frame_source.h"

#include <X11/extensions/Xcomposite.h>

#include <algorithm>

#include "platform/linux/damage_watch.h"
#include "platform/linux/offscreen_canvas.h"
#include "platform/linux/window_painter.h"
#include "platform/linux/x11_client_windows.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_errors.h"

namespace qc::linux_desktop {
namespace {

// A bottom-most, unmanaged window over the monitor whose ParentRelative
// background shows the root's background in its own composite pixmap: the
// one way to read what the desktop shows under all windows.
Window createBackdrop(Display* display, const X11Monitor& monitor) {
  XSetWindowAttributes attributes{};
  attributes.background_pixmap = ParentRelative;
  attributes.override_redirect = True;
  const Window backdrop = XCreateWindow(
      display, DefaultRootWindow(display), monitor.x, monitor.y, monitor.width, monitor.height, 0,
      CopyFromParent, InputOutput, CopyFromParent, CWBackPixmap | CWOverrideRedirect, &attributes);
  XStoreName(display, backdrop, "QuilloryCapture backdrop");
  XLowerWindow(display, backdrop);
  XMapWindow(display, backdrop);
  XLowerWindow(display, backdrop);
  return backdrop;
}

class ExcludingFrameSource : public FrameSource {
 public:
  ExcludingFrameSource(Display* display, const X11Monitor& monitor,
                       std::vector<Window> excludedClients, std::unique_ptr<OffscreenCanvas> canvas)
      : display_(display),
        root_(DefaultRootWindow(display)),
        monitor_(monitor),
        excludedClients_(std::move(excludedClients)),
        canvas_(std::move(canvas)) {
    // Only redirected windows keep pixels of their own where others cover them.
    XCompositeRedirectSubwindows(display_, root_, CompositeRedirectAutomatic);
    backdrop_ = createBackdrop(display_, monitor_);
    damage_ = DamageWatch::create(display_, root_);
  }

  ~ExcludingFrameSource() override {
    X11ErrorTrap trap(display_);
    damage_.reset();
    canvas_.reset();
    XDestroyWindow(display_, backdrop_);
    XCompositeUnredirectSubwindows(display_, root_, CompositeRedirectAutomatic);
  }

  void handleEvent(const XEvent& event) override { damage_->handleEvent(event); }
  std::optional<platform::Error> failure() const override { return std::nullopt; }

  const ShmImage* grabIfChanged() override {
    if (!damage_->takeChange()) return nullptr;
    X11ErrorTrap trap(display_);
    std::vector<Window> excludedFrames;
    for (Window client : excludedClients_) {
      if (auto frame = topLevelOf(display_, client)) excludedFrames.push_back(*frame);
    }
    Window rootReturn = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, root_, &rootReturn, &parent, &children, &count)) return nullptr;
    canvas_->clear();
    paintWindow(display_, backdrop_, canvas_->picture(), monitor_.x, monitor_.y);
    for (unsigned int i = 0; i < count; ++i) {
      const Window window = children[i];
      if (window == backdrop_ || std::ranges::count(excludedFrames, window) > 0) continue;
      paintWindow(display_, window, canvas_->picture(), monitor_.x, monitor_.y);
    }
    if (children) XFree(children);
    return canvas_->read();
  }

 private:
  Display* display_;
  Window root_;
  X11Monitor monitor_;
  std::vector<Window> excludedClients_;
  std::unique_ptr<OffscreenCanvas> canvas_;  // the monitor's size
  Window backdrop_ = None;
  std::unique_ptr<DamageWatch> damage_;
};

}  // namespace

std::unique_ptr<FrameSource> makeExcludingFrameSource(Display* display, const X11Monitor& monitor,
                                                      std::vector<Window> excludedClients,
                                                      std::optional<platform::Error>& error) {
  int eventBase = 0;
  int errorBase = 0;
  auto canvas = OffscreenCanvas::create(display, monitor.width, monitor.height);
  if (!XCompositeQueryExtension(display, &eventBase, &errorBase) ||
      !XDamageQueryExtension(display, &eventBase, &errorBase) || !canvas) {
    error = x11Error(X11ErrorCode::kUnsupported,
                     "The X server lacks the Composite, RENDER, DAMAGE or MIT-SHM extension "
                     "needed to leave windows out of the capture");
    return nullptr;
  }
  return std::make_unique<ExcludingFrameSource>(display, monitor, std::move(excludedClients),
                                                std::move(canvas));
}

}  // namespace qc::linux_desktop
