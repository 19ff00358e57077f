// Wayland outputs and sway's window list on a private headless sway.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>
#include <tuple>

#include "platform/linux/monotonic_host_clock.h"
#include "platform/linux/wayland/sway_window_list.h"
#include "platform/linux/wayland/wayland_outputs.h"
#include "platform/linux/wayland/wayland_recordable_content.h"
#include "platform/linux/wayland/wayland_screens.h"
#include "support/wayland_desktop.h"

namespace qc {
namespace {

using namespace std::chrono_literals;

class WaylandSession : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    desktop_ =
        std::make_unique<test::WaylandDesktop>(test::WaylandDesktop::Options{.portal = false});
    desktop_->useInThisProcess();
  }
  static void TearDownTestSuite() { desktop_.reset(); }

  static inline std::unique_ptr<test::WaylandDesktop> desktop_;
};

// Sway's portal offers no windows as sources: no picked window is listed.
std::unique_ptr<platform::RecordableContentQuery> recordableContent() {
  using linux_desktop::RestoreTokenStore;
  static linux_desktop::MonotonicHostClock clock;
  return linux_desktop::makeWaylandRecordableContent(std::make_shared<linux_desktop::PickedWindow>(
      RestoreTokenStore(RestoreTokenStore::defaultFolder(), RestoreTokenStore::Grant::window),
      clock));
}

const linux_desktop::WaylandOutput* outputNamed(
    const std::vector<linux_desktop::WaylandOutput>& outputs, const std::string& name) {
  for (const auto& output : outputs) {
    if (output.name == name) return &output;
  }
  return nullptr;
}

// Two outputs, one placed right of the other and one at scale 2, are listed
// in the compositor's order with their names, logical places and scales.
TEST_F(WaylandSession, OutputsAreListedWithNamesPositionsAndScales) {
  ASSERT_TRUE(desktop_->swayCommand("create_output")) << desktop_->logs();
  ASSERT_TRUE(desktop_->swayCommand("output HEADLESS-1 mode 1280x720 position 0 0 scale 1"))
      << desktop_->logs();
  ASSERT_TRUE(desktop_->swayCommand("output HEADLESS-2 mode 1920x1080 position 1280 100 scale 2"))
      << desktop_->logs();

  auto outputs = linux_desktop::readWaylandOutputs();
  ASSERT_TRUE(outputs) << outputs.error().description;
  ASSERT_EQ(outputs->size(), 2u);
  EXPECT_EQ((*outputs)[0].name, "HEADLESS-1");
  EXPECT_EQ((*outputs)[1].name, "HEADLESS-2");
  const auto* first = outputNamed(*outputs, "HEADLESS-1");
  const auto* second = outputNamed(*outputs, "HEADLESS-2");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(std::tie(first->x, first->y, first->width, first->height),
            std::make_tuple(0, 0, 1280, 720));
  EXPECT_EQ(std::tie(second->x, second->y, second->width, second->height),
            std::make_tuple(1280, 100, 960, 540));
  EXPECT_NE(first->id, second->id);

  const auto screens = linux_desktop::makeWaylandScreens()->screens();
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_EQ(screens[1].id, second->id);
  EXPECT_EQ(screens[1].bounds.x, 1280);
  EXPECT_EQ(screens[1].bounds.width, 960);
  EXPECT_EQ(screens[0].scale, 1.0);
  EXPECT_EQ(screens[1].scale, 2.0);

  std::promise<std::optional<platform::RecordableContent>> answered;
  recordableContent()->findRecordableContent(
      [&](platform::Result<platform::RecordableContent> content) {
        answered.set_value(content ? std::optional(std::move(*content)) : std::nullopt);
      });
  const auto content = answered.get_future().get();
  ASSERT_TRUE(content);
  ASSERT_EQ(content->displays.size(), 2u);
  const platform::DisplayInfo& display = content->displays[1];
  EXPECT_EQ(display.id, second->id);
  EXPECT_EQ(std::make_tuple(display.width, display.height), std::make_tuple(960l, 540l));
}

std::string commandOf(int32_t pid) {
  std::string name;
  std::ifstream("/proc/" + std::to_string(pid) + "/comm") >> name;
  return name;
}

// A terminal opened in the session is listed with its title, app_id, process
// and a place on the output.
TEST_F(WaylandSession, WindowListHasTheViewsOfTheTree) {
  const std::string title = "qc-listed-" + std::to_string(getpid());
  ASSERT_TRUE(desktop_->swayCommand("exec foot --title " + title + " sleep 600"));
  const auto windows = linux_desktop::makeSwayWindowList();
  std::optional<platform::WindowDescription> listed;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!listed && std::chrono::steady_clock::now() < deadline) {
    const auto views = windows->onScreenWindows();
    ASSERT_TRUE(views);
    for (const auto& view : *views) {
      if (view.name == title) listed = view;
    }
    if (!listed) std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->appClass, "foot");
  ASSERT_TRUE(listed->pid);
  EXPECT_EQ(commandOf(*listed->pid), "foot");
  ASSERT_TRUE(listed->id);
  ASSERT_TRUE(listed->bounds);
  EXPECT_FALSE(listed->bounds->isEmpty());
  EXPECT_TRUE(
      platform::Rect({0, 0, 1280, 720}).contains({listed->bounds->midX(), listed->bounds->midY()}));

  std::promise<std::optional<platform::RecordableContent>> answered;
  recordableContent()->findRecordableContent(
      [&](platform::Result<platform::RecordableContent> content) {
        answered.set_value(content ? std::optional(std::move(*content)) : std::nullopt);
      });
  const auto content = answered.get_future().get();
  ASSERT_TRUE(content);
  EXPECT_TRUE(std::any_of(
      content->windows.begin(), content->windows.end(),
      [&](const auto& window) { return window.id == *listed->id && window.title == title; }));

  const auto alone = windows->findWindow(*listed->id);
  ASSERT_TRUE(alone);
  ASSERT_EQ(alone->size(), 1u);
  EXPECT_EQ((*alone)[0].name, title);
  ASSERT_TRUE(desktop_->swayCommand("[title=\"" + title + "\"] kill"));
}

// What sway's tree holds beyond a terminal: an X11 client (named by its
// class), a floating view (listed first), a view on a hidden workspace, and
// containers that are no views.
TEST(SwayTree, ViewsAreTakenFromTheTree) {
  const std::string tree = R"({
    "id": 1, "type": "root", "nodes": [{
      "id": 3, "type": "output", "name": "HEADLESS-1", "nodes": [
        {"id": 4, "type": "workspace", "nodes": [
           {"id": 10, "type": "con", "name": "tiled", "pid": 100, "app_id": "foot",
            "visible": true, "rect": {"x": 0, "y": 0, "width": 640, "height": 720}},
           {"id": 11, "type": "con", "name": "xterm", "pid": 101, "app_id": null,
            "window_properties": {"class": "XTerm", "instance": "xterm"},
            "visible": true, "rect": {"x": 640, "y": 0, "width": 640, "height": 720}}],
         "floating_nodes": [
           {"id": 12, "type": "floating_con", "name": "dialog", "pid": 102,
            "app_id": "zenity", "visible": true,
            "rect": {"x": 100, "y": 50, "width": 300, "height": 200}}]},
        {"id": 5, "type": "workspace", "nodes": [
           {"id": 13, "type": "con", "name": "hidden", "pid": 103, "app_id": "foot",
            "visible": false, "rect": {"x": 0, "y": 0, "width": 1280, "height": 720}}]}]}]})";
  const auto views = linux_desktop::swayViews(tree);
  ASSERT_TRUE(views);
  ASSERT_EQ(views->size(), 3u);
  EXPECT_EQ((*views)[0].id, 12u);
  EXPECT_EQ((*views)[1].id, 10u);
  const platform::WindowDescription& xterm = (*views)[2];
  EXPECT_EQ(xterm.id, 11u);
  EXPECT_EQ(xterm.appClass, "XTerm");
  EXPECT_EQ(xterm.pid, 101);
  EXPECT_EQ(xterm.name, "xterm");
  ASSERT_TRUE(xterm.bounds);
  EXPECT_EQ(
      std::make_tuple(xterm.bounds->x, xterm.bounds->y, xterm.bounds->width, xterm.bounds->height),
      std::make_tuple(640.0, 0.0, 640.0, 720.0));
  EXPECT_FALSE(linux_desktop::swayViews("not json"));
}

}  // namespace
}  // namespace qc
