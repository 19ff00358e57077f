#include "platform/linux/capture/top_level_windows.h"

#include <algorithm>

#include "platform/linux/x11/x11_client_windows.h"
#include "platform/linux/x11/x11_connection.h"

namespace qc::linux_desktop {

TopLevelWindows::TopLevelWindows(Display* display, std::vector<Window> followedClients)
    : display_(display), root_(DefaultRootWindow(display)) {
  for (Window client : followedClients) holders_[client] = None;
  reload();
}

void TopLevelWindows::reload() {
  // Windows may vanish while we look; they only drop out of the list.
  X11ErrorTrap trap(display_);
  windows_.clear();
  Window rootReturn = None;
  Window parent = None;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display_, root_, &rootReturn, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count; ++i) {
      if (auto window = describe(children[i])) windows_.push_back(*window);
    }
    if (children) XFree(children);
  }
  for (auto& [client, holder] : holders_) {
    // Its own structure events say where the client goes, at any depth.
    XSelectInput(display_, client, StructureNotifyMask);
    holder = topLevelOf(display_, client).value_or(None);
  }
}

const TopLevelWindow* TopLevelWindows::find(Window window) const {
  const auto found = std::ranges::find(windows_, window, &TopLevelWindow::window);
  return found == windows_.end() ? nullptr : &*found;
}

std::optional<Window> TopLevelWindows::holderOf(Window client) const {
  const auto found = holders_.find(client);
  if (found == holders_.end() || found->second == None) return std::nullopt;
  return found->second;
}

bool TopLevelWindows::settling(Clock::time_point now) const {
  return awaitedFrame_ != None && now < settleDeadline_;
}

bool TopLevelWindows::handleEvent(const XEvent& event) {
  switch (event.type) {
    case CreateNotify: {
      const XCreateWindowEvent& created = event.xcreatewindow;
      if (created.parent != root_ || find(created.window)) return false;
      X11ErrorTrap trap(display_);
      // New windows go on top, unmapped.
      if (auto window = describe(created.window)) windows_.push_back(*window);
      return false;
    }
    case DestroyNotify: {
      const XDestroyWindowEvent& destroyed = event.xdestroywindow;
      if (auto holder = holders_.find(destroyed.window); holder != holders_.end()) {
        holder->second = None;
      }
      if (destroyed.event != root_) return false;
      const auto found = position(destroyed.window);
      if (found == windows_.end()) return false;
      const bool shown = found->mapped;
      windows_.erase(found);
      return shown;
    }
    case MapNotify:
    case UnmapNotify: {
      const bool mapped = event.type == MapNotify;
      const Window window = mapped ? event.xmap.window : event.xunmap.window;
      if ((mapped ? event.xmap.event : event.xunmap.event) != root_) return false;
      if (mapped && window == awaitedFrame_) awaitedFrame_ = None;
      if (!mapped) {
        lastUnmapped_ = window;
        lastUnmappedSerial_ = event.xunmap.serial;
      }
      const auto found = position(window);
      if (found == windows_.end()) return false;
      found->mapped = mapped;
      return true;
    }
    case ConfigureNotify: {
      const XConfigureEvent& configured = event.xconfigure;
      if (configured.event != root_) return false;
      const auto found = position(configured.window);
      if (found == windows_.end()) return false;
      found->x = configured.x;
      found->y = configured.y;
      found->width = configured.width + 2 * configured.border_width;
      found->height = configured.height + 2 * configured.border_width;
      const bool shown = found->mapped;
      restack(configured.window, configured.above);
      return shown;
    }
    case CirculateNotify: {
      const XCirculateEvent& circulated = event.xcirculate;
      if (circulated.event != root_) return false;
      const TopLevelWindow* window = find(circulated.window);
      if (!window) return false;
      const bool shown = window->mapped;
      if (circulated.place == PlaceOnTop) {
        restack(circulated.window, windows_.back().window);
      } else {
        restack(circulated.window, std::nullopt);
      }
      return shown;
    }
    case ReparentNotify:
      onReparent(event.xreparent);
      return true;
    default:
      return false;
  }
}

std::optional<TopLevelWindow> TopLevelWindows::describe(Window window) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display_, window, &attributes)) return std::nullopt;
  const int border = attributes.border_width;
  TopLevelWindow described{window,
                           attributes.x,
                           attributes.y,
                           attributes.width + 2 * border,
                           attributes.height + 2 * border,
                           attributes.map_state != IsUnmapped,
                           nullptr};
  if (attributes.c_class == InputOutput) {
    described.format = XRenderFindVisualFormat(display_, attributes.visual);
  }
  return described;
}

std::vector<TopLevelWindow>::iterator TopLevelWindows::position(Window window) {
  return std::ranges::find(windows_, window, &TopLevelWindow::window);
}

// Puts the window just above a sibling; at the bottom without one.
void TopLevelWindows::restack(Window window, std::optional<Window> above) {
  const auto found = position(window);
  if (found == windows_.end()) return;
  const TopLevelWindow moved = *found;
  windows_.erase(found);
  if (!above || *above == None) {
    windows_.insert(windows_.begin(), moved);
    return;
  }
  const auto sibling = position(*above);
  windows_.insert(sibling == windows_.end() ? windows_.end() : std::next(sibling), moved);
}

Window TopLevelWindows::topLevelHolding(Window window) {
  if (find(window)) return window;
  return topLevelOf(display_, window).value_or(None);
}

void TopLevelWindows::onReparent(const XReparentEvent& event) {
  if (holders_.contains(event.window)) {
    holders_[event.window] = event.parent == root_ ? event.window : topLevelHolding(event.parent);
  }
  if (event.event != root_) return;
  if (event.parent == root_) {
    if (find(event.window)) return;
    X11ErrorTrap trap(display_);
    if (auto window = describe(event.window)) windows_.push_back(*window);
    return;
  }
  const auto found = position(event.window);
  if (found == windows_.end()) return;
  windows_.erase(found);
  // Reparenting a shown window unmaps it in the same request: until its new
  // frame shows, the screen holds a gap where the window belongs.
  if (lastUnmapped_ != event.window || lastUnmappedSerial_ != event.serial) return;
  const Window frame = topLevelHolding(event.parent);
  const TopLevelWindow* shown = find(frame);
  if (frame == None || (shown && shown->mapped)) return;
  awaitedFrame_ = frame;
  settleDeadline_ = Clock::now() + kSettleTime;
}

}  // namespace qc::linux_desktop
