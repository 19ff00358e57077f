#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"
#include "platform/window_list.h"

namespace qc::linux_desktop {

// The views of a sway layout tree (GET_TREE's reply) that are on screen,
// floating ones before tiled ones: numbered by sway's container id, bounds in
// the global layout's logical coordinates (points), owner named by app_id or,
// for an X11 client, its class. Fails when the text is no tree.
platform::Result<std::vector<platform::WindowDescription>> swayViews(const std::string& tree);

// One view of a layout tree, on screen or not (on a workspace not shown).
struct SwayView {
  platform::WindowDescription description;
  bool visible = true;
};

// The view numbered id in a layout tree; none when the tree holds no such
// view (the window was closed). Fails when the text is no tree.
platform::Result<std::optional<SwayView>> findSwayView(const std::string& tree, uint32_t id);

// The window list of the sway session at SWAYSOCK, read afresh on each call.
std::unique_ptr<platform::WindowList> makeSwayWindowList();

}  // namespace qc::linux_desktop
