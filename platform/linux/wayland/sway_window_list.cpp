#include "platform/linux/wayland/sway_window_list.h"

#include <nlohmann/json.hpp>

#include "platform/linux/wayland/sway_ipc.h"
#include "platform/linux/wayland/wayland_errors.h"

namespace qc::linux_desktop {
namespace {

using nlohmann::json;

template <typename T>
std::optional<T> field(const json& node, const char* key) {
  const auto found = node.find(key);
  if (found == node.end() || found->is_null()) return std::nullopt;
  try {
    return found->get<T>();
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

// A view is a leaf sway made for a client: it has a process and an app_id
// (Wayland) or window properties (XWayland).
bool isView(const json& node) {
  return field<int32_t>(node, "pid") &&
         (field<std::string>(node, "app_id") || node.contains("window_properties"));
}

platform::WindowDescription describe(const json& node) {
  platform::WindowDescription view;
  view.id = field<uint32_t>(node, "id");
  view.pid = field<int32_t>(node, "pid");
  view.name = field<std::string>(node, "name");
  view.appClass = field<std::string>(node, "app_id");
  if (!view.appClass) {
    if (const auto properties = node.find("window_properties"); properties != node.end()) {
      view.appClass = field<std::string>(*properties, "class");
    }
  }
  if (const auto rect = node.find("rect"); rect != node.end() && rect->is_object()) {
    view.bounds = platform::Rect{
        field<double>(*rect, "x").value_or(0), field<double>(*rect, "y").value_or(0),
        field<double>(*rect, "width").value_or(0), field<double>(*rect, "height").value_or(0)};
  }
  return view;
}

bool isVisible(const json& view) {
  return field<bool>(view, "visible").value_or(true);
}

// Floating containers lie above the tiled ones of their workspace, so they
// come first.
template <typename Visit>
void forEachView(const json& node, const Visit& visit) {
  if (isView(node)) {
    visit(node);
    return;
  }
  for (const char* children : {"floating_nodes", "nodes"}) {
    const auto found = node.find(children);
    if (found == node.end() || !found->is_array()) continue;
    for (const json& child : *found) forEachView(child, visit);
  }
}

class SwayWindowList : public platform::WindowList {
 public:
  platform::Result<std::vector<platform::WindowDescription>> onScreenWindows() override {
    const auto tree = swayRequest(SwayMessage::getTree);
    if (!tree) return tree.error();
    return swayViews(tree.value());
  }

  platform::Result<std::vector<platform::WindowDescription>> findWindow(
      uint32_t windowId) override {
    auto views = onScreenWindows();
    if (!views) return views;
    std::erase_if(*views, [&](const auto& view) { return view.id != windowId; });
    return views;
  }
};

// The error of a reply to GET_TREE that is no tree.
platform::Error notATree() {
  return waylandError(WaylandErrorCode::noWindowManager, "sway IPC: a reply that is no tree");
}

}  // namespace

platform::Result<std::vector<platform::WindowDescription>> swayViews(const std::string& tree) {
  const json root = json::parse(tree, nullptr, false);
  if (!root.is_object()) return notATree();
  std::vector<platform::WindowDescription> views;
  forEachView(root, [&](const json& view) {
    if (isVisible(view)) views.push_back(describe(view));
  });
  return views;
}

platform::Result<std::optional<SwayView>> findSwayView(const std::string& tree, uint32_t id) {
  const json root = json::parse(tree, nullptr, false);
  if (!root.is_object()) return notATree();
  std::optional<SwayView> found;
  forEachView(root, [&](const json& view) {
    if (!found && field<uint32_t>(view, "id") == id)
      found = SwayView{describe(view), isVisible(view)};
  });
  return found;
}

std::unique_ptr<platform::WindowList> makeSwayWindowList() {
  return std::make_unique<SwayWindowList>();
}

}  // namespace qc::linux_desktop
