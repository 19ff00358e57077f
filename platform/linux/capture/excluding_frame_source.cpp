#include "platform/linux/capture/excluding_frame_source.h"

#include <X11/extensions/Xcomposite.h>

#include <algorithm>
#include <map>

#include "platform/linux/capture/damage_watch.h"
#include "platform/linux/capture/offscreen_canvas.h"
#include "platform/linux/capture/window_painter.h"
#include "platform/linux/x11/x11_client_windows.h"
#include "platform/linux/x11/x11_connection.h"
#include "platform/linux/x11/x11_errors.h"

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
    // Windows appearing, moving, restacking or going away change the picture too.
    XSelectInput(display_, root_, SubstructureNotifyMask);
  }

  ~ExcludingFrameSource() override {
    X11ErrorTrap trap(display_);
    XSelectInput(display_, root_, NoEventMask);
    windowDamage_.clear();
    damage_.reset();
    canvas_.reset();
    XDestroyWindow(display_, backdrop_);
    XCompositeUnredirectSubwindows(display_, root_, CompositeRedirectAutomatic);
  }

  void handleEvent(const XEvent& event) override {
    damage_->handleEvent(event);
    for (auto& [window, damage] : windowDamage_) damage->handleEvent(event);
    if (event.type == ConfigureNotify || event.type == MapNotify || event.type == UnmapNotify ||
        event.type == DestroyNotify) {
      damage_->markChanged();
    }
  }
  std::optional<platform::Error> failure() const override { return std::nullopt; }

  const ShmImage* grabIfChanged() override {
    X11ErrorTrap trap(display_);
    const std::vector<Window> windows = topLevels();
    if (!takeChanges(windows)) return nullptr;
    std::vector<Window> excludedFrames;
    for (Window client : excludedClients_) {
      if (auto frame = topLevelOf(display_, client)) excludedFrames.push_back(*frame);
    }
    canvas_->clear();
    paintWindow(display_, backdrop_, canvas_->picture(), monitor_.x, monitor_.y);
    for (Window window : windows) {
      if (window == backdrop_ || std::ranges::count(excludedFrames, window) > 0) continue;
      paintWindow(display_, window, canvas_->picture(), monitor_.x, monitor_.y);
    }
    return canvas_->read();
  }

 private:
  // The children of the root, bottom to top.
  std::vector<Window> topLevels() {
    Window rootReturn = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, root_, &rootReturn, &parent, &children, &count)) return {};
    std::vector<Window> result(children, children + count);
    if (children) XFree(children);
    return result;
  }

  // Whether the root or any window changed since the last look. Each window
  // is watched on its own: its drawing lands in its own pixmap, which the
  // root's damage does not always reflect.
  bool takeChanges(const std::vector<Window>& windows) {
    std::map<Window, std::unique_ptr<DamageWatch>> watched;
    for (Window window : windows) {
      auto found = windowDamage_.find(window);
      if (found != windowDamage_.end()) {
        watched[window] = std::move(found->second);
      } else if (auto damage = DamageWatch::create(display_, window)) {
        watched[window] = std::move(damage);
      }
    }
    windowDamage_ = std::move(watched);
    bool changed = damage_->takeChange();
    for (auto& [window, damage] : windowDamage_) changed = damage->takeChange() || changed;
    return changed;
  }

  Display* display_;
  Window root_;
  X11Monitor monitor_;
  std::vector<Window> excludedClients_;
  std::unique_ptr<OffscreenCanvas> canvas_;  // the monitor's size
  Window backdrop_ = None;
  std::unique_ptr<DamageWatch> damage_;                          // the root's
  std::map<Window, std::unique_ptr<DamageWatch>> windowDamage_;  // each top-level's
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
