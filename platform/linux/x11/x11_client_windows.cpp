#include "platform/linux/x11/x11_client_windows.h"

#include <X11/Xatom.h>

#include <algorithm>

#include "platform/linux/x11/x11_connection.h"
#include "platform/linux/x11/x11_properties.h"

namespace qc::linux_desktop {
namespace {

struct Children {
  Window parent = None;
  std::vector<Window> windows;  // bottom to top
};

std::optional<Children> queryTree(Display* display, Window window) {
  Window root = None;
  Window parent = None;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return std::nullopt;
  Children result{parent, std::vector<Window>(children, children + count)};
  if (children) XFree(children);
  return result;
}

bool hasAtom(Display* display, Window window, const char* property, const char* value) {
  auto atoms = readLongs(display, window, property, XA_ATOM);
  return atoms && std::ranges::find(*atoms, atom(display, value)) != atoms->end();
}

bool isShownClient(Display* display, Window window, ClientWindowOptions options) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes)) return false;
  if (attributes.map_state != IsViewable) return false;
  if (hasAtom(display, window, "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN")) return false;
  return options.includeDesktop ||
         !hasAtom(display, window, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DESKTOP");
}

// The window carrying WM_STATE at or below a top-level, as xprop finds it.
Window clientBelow(Display* display, Window topLevel) {
  const Atom wmState = atom(display, "WM_STATE");
  std::vector<Window> pending{topLevel};
  while (!pending.empty()) {
    const Window window = pending.back();
    pending.pop_back();
    if (readLongs(display, window, "WM_STATE", wmState)) return window;
    if (auto children = queryTree(display, window)) {
      pending.insert(pending.end(), children->windows.begin(), children->windows.end());
    }
  }
  return topLevel;
}

std::vector<Window> topLevelClients(Display* display) {
  std::vector<Window> result;
  auto children = queryTree(display, DefaultRootWindow(display));
  if (!children) return result;
  for (Window window : children->windows) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) continue;
    if (attributes.map_state != IsViewable || attributes.c_class != InputOutput ||
        attributes.override_redirect) {
      continue;
    }
    result.push_back(clientBelow(display, window));
  }
  return result;
}

}  // namespace

std::vector<Window> clientWindowsFrontToBack(Display* display, ClientWindowOptions options) {
  // Windows may vanish while we look; such errors only shorten the list.
  X11ErrorTrap trap(display);
  const Window root = DefaultRootWindow(display);
  std::vector<Window> stacking;
  if (auto managed = readLongs(display, root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW)) {
    stacking.assign(managed->begin(), managed->end());
  } else {
    stacking = topLevelClients(display);
  }
  std::vector<Window> result;
  for (auto window = stacking.rbegin(); window != stacking.rend(); ++window) {
    if (isShownClient(display, *window, options)) result.push_back(*window);
  }
  return result;
}

std::optional<Window> topLevelOf(Display* display, Window window) {
  X11ErrorTrap trap(display);
  const Window root = DefaultRootWindow(display);
  for (Window current = window;;) {
    auto tree = queryTree(display, current);
    if (!tree || trap.error()) return std::nullopt;
    if (tree->parent == root || tree->parent == None) return current;
    current = tree->parent;
  }
}

std::optional<PixelRect> frameRect(Display* display, Window client) {
  X11ErrorTrap trap(display);
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, client, &attributes)) return std::nullopt;
  int x = 0;
  int y = 0;
  Window child = None;
  if (!XTranslateCoordinates(display, client, attributes.root, 0, 0, &x, &y, &child) ||
      trap.error()) {
    return std::nullopt;
  }
  const int border = attributes.border_width;
  PixelRect frame{x - border, y - border, attributes.width + 2 * border,
                  attributes.height + 2 * border};
  auto extents = readLongs(display, client, "_NET_FRAME_EXTENTS", XA_CARDINAL);
  if (extents && extents->size() == 4) {
    const auto left = static_cast<int>((*extents)[0]);
    const auto right = static_cast<int>((*extents)[1]);
    const auto top = static_cast<int>((*extents)[2]);
    const auto bottom = static_cast<int>((*extents)[3]);
    frame = {frame.x - left, frame.y - top, frame.width + left + right,
             frame.height + top + bottom};
  }
  return frame;
}

}  // namespace qc::linux_desktop
