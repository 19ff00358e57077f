#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xrender.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace qc::linux_desktop {

// A child of the root as the server last described it.
struct TopLevelWindow {
  Window window = None;
  int x = 0;  // root coordinates of the outer edge, border included
  int y = 0;
  int width = 0;  // border included
  int height = 0;
  bool mapped = false;
  XRenderPictFormat* format = nullptr;  // none for input-only windows
};

// The children of the root, bottom to top, kept from the root's structure
// events after one look at the tree, so a grab costs no round trip for them.
// Also follows some client windows into the top-level that holds them (a
// window manager's frame, or the client itself). Used on one thread; the
// owner selects SubstructureNotifyMask on the root before creating it.
class TopLevelWindows {
 public:
  using Clock = std::chrono::steady_clock;

  TopLevelWindows(Display* display, std::vector<Window> followedClients);
  TopLevelWindows(const TopLevelWindows&) = delete;
  TopLevelWindows& operator=(const TopLevelWindows&) = delete;

  // Applies one event read from the connection; true when what the screen
  // shows may have changed.
  bool handleEvent(const XEvent& event);
  // Reads the tree afresh, for when the picture and the server disagree.
  void reload();

  const std::vector<TopLevelWindow>& bottomToTop() const { return windows_; }
  const TopLevelWindow* find(Window window) const;
  // The top-level holding a followed client; none once the client is gone.
  std::optional<Window> holderOf(Window client) const;
  // True while a window that was shown is between its old parent and a new
  // frame that is not shown yet, for at most kSettleTime.
  bool settling(Clock::time_point now) const;

 private:
  // How long a window may take to reappear in its new frame before the
  // picture goes on without it: window managers map the frame within a few
  // round trips.
  static constexpr auto kSettleTime = std::chrono::milliseconds(100);

  std::optional<TopLevelWindow> describe(Window window);
  std::vector<TopLevelWindow>::iterator position(Window window);
  void restack(Window window, std::optional<Window> above);
  // The child of the root that is or holds the window; None when gone.
  Window topLevelHolding(Window window);
  void onReparent(const XReparentEvent& event);

  Display* display_;
  Window root_;
  std::vector<TopLevelWindow> windows_;  // bottom to top
  std::map<Window, Window> holders_;     // followed client -> its top-level, or None
  Window lastUnmapped_ = None;           // with the serial of its UnmapNotify
  unsigned long lastUnmappedSerial_ = 0;
  Window awaitedFrame_ = None;  // a shown window moved into it
  Clock::time_point settleDeadline_{};
};

}  // namespace qc::linux_desktop
