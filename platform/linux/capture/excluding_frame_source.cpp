#include "platform/linux/capture/excluding_frame_source.h"

#include <X11/extensions/Xcomposite.h>

#include <algorithm>
#include <map>

#include "platform/linux/capture/damage_watch.h"
#include "platform/linux/capture/offscreen_canvas.h"
#include "platform/linux/capture/top_level_windows.h"
#include "platform/linux/capture/window_painter.h"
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
    // Selected before the first look at the tree, so no change falls between.
    XSelectInput(display_, root_, SubstructureNotifyMask);
    backdrop_ = createBackdrop(display_, monitor_);
    damage_ = DamageWatch::create(display_, root_);
    windows_ = std::make_unique<TopLevelWindows>(display_, excludedClients_);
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
    if (event.type == DestroyNotify) {
      // The server freed the window's damage with it.
      if (auto found = windowDamage_.find(event.xdestroywindow.window);
          found != windowDamage_.end()) {
        found->second->forgetDrawable();
      }
    }
    if (windows_->handleEvent(event)) arranged_ = true;
  }

  std::optional<platform::Error> failure() const override { return std::nullopt; }

  const ServerImage* grabIfChanged() override {
    // A window between its old parent and its new frame would leave a hole.
    if (windows_->settling(TopLevelWindows::Clock::now())) return nullptr;
    if (!changed()) return nullptr;
    {
      X11ErrorTrap trap(display_);
      watchEachWindow();
      arranged_ = false;
      damage_->clear();
      for (auto& [window, damage] : windowDamage_) damage->clear();
      compose();
      if (trap.error()) {
        // The server moved on under the picture: look afresh and paint again next time.
        windows_->reload();
        arranged_ = true;
        return nullptr;
      }
    }
    auto image = canvas_->read();
    if (!image) {
      arranged_ = true;
      return nullptr;
    }
    return *image;
  }

  void warmUp() override { (void)canvas_->read(); }

 private:
  // Whether the root, the arrangement or any window changed since the last
  // look. Each window is watched on its own: its drawing lands in its own
  // pixmap, which the root's damage does not always reflect.
  bool changed() const {
    return arranged_ || damage_->pending() ||
           std::ranges::any_of(windowDamage_,
                               [](const auto& entry) { return entry.second->pending(); });
  }

  // One damage watch for each top-level, no more.
  void watchEachWindow() {
    std::map<Window, std::unique_ptr<DamageWatch>> watched;
    for (const TopLevelWindow& window : windows_->bottomToTop()) {
      auto found = windowDamage_.find(window.window);
      if (found != windowDamage_.end()) {
        watched[window.window] = std::move(found->second);
      } else if (auto damage = DamageWatch::create(display_, window.window)) {
        watched[window.window] = std::move(damage);
      }
    }
    windowDamage_ = std::move(watched);
  }

  void compose() {
    std::vector<Window> excludedFrames;
    for (Window client : excludedClients_) {
      if (auto frame = windows_->holderOf(client)) excludedFrames.push_back(*frame);
    }
    canvas_->clear();
    if (const TopLevelWindow* backdrop = windows_->find(backdrop_)) {
      paintWindow(display_, *backdrop, canvas_->picture(), monitor_.x, monitor_.y);
    }
    for (const TopLevelWindow& window : windows_->bottomToTop()) {
      if (!window.mapped || window.window == backdrop_ ||
          std::ranges::count(excludedFrames, window.window) > 0) {
        continue;
      }
      paintWindow(display_, window, canvas_->picture(), monitor_.x, monitor_.y);
    }
  }

  Display* display_;
  Window root_;
  X11Monitor monitor_;
  std::vector<Window> excludedClients_;
  std::unique_ptr<OffscreenCanvas> canvas_;  // the monitor's size
  Window backdrop_ = None;
  std::unique_ptr<DamageWatch> damage_;  // the root's
  std::unique_ptr<TopLevelWindows> windows_;
  std::map<Window, std::unique_ptr<DamageWatch>> windowDamage_;  // each top-level's
  bool arranged_ = true;  // windows appeared, moved, restacked or went since the last look
};

}  // namespace

platform::Result<std::unique_ptr<FrameSource>> makeExcludingFrameSource(
    Display* display, const X11Monitor& monitor, std::vector<Window> excludedClients) {
  int eventBase = 0;
  int errorBase = 0;
  if (!XCompositeQueryExtension(display, &eventBase, &errorBase) ||
      !XDamageQueryExtension(display, &eventBase, &errorBase)) {
    return x11Error(X11ErrorCode::unsupported,
                    "The X server lacks the Composite or DAMAGE extension needed to leave "
                    "windows out of the capture");
  }
  auto canvas = OffscreenCanvas::create(display, monitor.width, monitor.height);
  if (!canvas) return canvas.error();
  return std::unique_ptr<FrameSource>(std::make_unique<ExcludingFrameSource>(
      display, monitor, std::move(excludedClients), std::move(*canvas)));
}

}  // namespace qc::linux_desktop
