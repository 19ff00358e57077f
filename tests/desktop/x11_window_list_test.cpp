// The window list and running applications of the X11 backend, with and
// without a window manager.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include <X11/Xatom.h>

#include <nlohmann/json.hpp>

#include "platform/linux/x11/x11_connection.h"
#include "platform/linux/x11/x11_running_applications.h"
#include "platform/linux/x11/x11_window_list.h"
#include "support/virtual_desktop.h"

namespace qc {
namespace {

using namespace std::chrono_literals;
using platform::WindowDescription;

const std::string kColourWindow = std::string(QC_TEST_CLIENTS_DIR) + "/colour_window";

class X11WindowList : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    desktop_ = std::make_unique<test::VirtualDesktop>(
        test::VirtualDesktop::Options{.windowManager = GetParam()});
    setenv("DISPLAY", desktop_->display().c_str(), 1);
  }

  test::ChildProcess& show(const std::string& title, const std::string& geometry) {
    auto& client = desktop_->spawn({kColourWindow, title, "ff0000", geometry});
    EXPECT_TRUE(client.waitForStdout("shown", 30s)) << client.stderrText();
    return client;
  }

  // The listed windows once `count` of them are there and, under a window
  // manager, decorated (it sets _NET_FRAME_EXTENTS a little after mapping).
  std::vector<WindowDescription> windowsOnceListed(platform::WindowList& list, size_t count,
                                                   double clientHeight = 120,
                                                   const char* front = nullptr) {
    auto settled = [&](const std::vector<WindowDescription>& windows) {
      if (windows.size() < count) return false;
      if (front && windows.front().name != front) return false;
      return !GetParam() || std::ranges::all_of(windows, [&](const WindowDescription& window) {
        return window.bounds && window.bounds->height > clientHeight;
      });
    };
    for (int attempt = 0; attempt < 300; ++attempt) {
      auto windows = list.onScreenWindows();
      if (windows && settled(*windows)) return *windows;
      std::this_thread::sleep_for(20ms);
    }
    auto windows = list.onScreenWindows();
    return windows ? *windows : std::vector<WindowDescription>{};
  }

  std::unique_ptr<test::VirtualDesktop> desktop_;
};

TEST_P(X11WindowList, ListsShownWindowsFrontToBackWithTheirProperties) {
  auto& back = show("Alpha", "200x120+50+60");
  auto& front = show("Beta ✓", "300x150+400+300");
  auto list = linux_desktop::makeX11WindowList();
  if (GetParam()) {
    // A window manager may keep a new window below the focused one; ask for it on top.
    for (const auto& window : windowsOnceListed(*list, 2)) {
      if (window.name == "Beta ✓") {
        ASSERT_EQ(
            desktop_->run({"xdotool", "windowactivate", "--sync", std::to_string(*window.id)}), 0);
      }
    }
  }
  const auto windows = windowsOnceListed(*list, 2, 120, "Beta ✓");
  ASSERT_EQ(windows.size(), 2u);

  struct Expected {
    const char* name;
    pid_t pid;
    platform::Rect client;
  };
  const Expected expected[] = {{"Beta ✓", front.pid(), {400, 300, 300, 150}},
                               {"Alpha", back.pid(), {50, 60, 200, 120}}};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(expected[i].name);
    const WindowDescription& window = windows[i];
    EXPECT_EQ(window.name, expected[i].name);
    EXPECT_EQ(window.appClass, "ColourWindow");
    EXPECT_EQ(window.pid, expected[i].pid);
    ASSERT_TRUE(window.id);
    ASSERT_TRUE(window.bounds);
    const platform::Rect& bounds = *window.bounds;
    if (GetParam()) {
      // The frame holds the client area and the decorations around it.
      EXPECT_GT(bounds.height, expected[i].client.height);
      EXPECT_GE(bounds.width, expected[i].client.width);
      EXPECT_LT(std::abs(bounds.x - expected[i].client.x), 40);
      EXPECT_LT(std::abs(bounds.y - expected[i].client.y), 60);
    } else {
      EXPECT_DOUBLE_EQ(bounds.x, expected[i].client.x);
      EXPECT_DOUBLE_EQ(bounds.y, expected[i].client.y);
      EXPECT_DOUBLE_EQ(bounds.width, expected[i].client.width);
      EXPECT_DOUBLE_EQ(bounds.height, expected[i].client.height);
    }

    const auto single = list->findWindow(*window.id);
    ASSERT_TRUE(single);
    ASSERT_EQ(single->size(), 1u);
    EXPECT_EQ(single->front().name, window.name);
    ASSERT_TRUE(single->front().bounds);
    EXPECT_DOUBLE_EQ(single->front().bounds->x, bounds.x);
    EXPECT_DOUBLE_EQ(single->front().bounds->height, bounds.height);
  }

  const uint32_t closed = *windows[0].id;
  front.signal(SIGKILL);
  front.waitForExit(10s);
  for (int attempt = 0; attempt < 300 && !list->findWindow(closed)->empty(); ++attempt) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(list->findWindow(closed)->empty());
  EXPECT_EQ(list->onScreenWindows()->size(), 1u);
}

// Clients may put any bytes in their texts; the window list repairs them, so
// that the window documents, which must be valid UTF-8, are still written.
TEST_P(X11WindowList, TextsThatAreNotUtf8AreRepaired) {
  show("Plain", "200x120+50+60");
  auto list = linux_desktop::makeX11WindowList();
  const auto shown = windowsOnceListed(*list, 1);
  ASSERT_EQ(shown.size(), 1u);
  const Window window = *shown[0].id;
  {
    linux_desktop::X11Connection display = linux_desktop::openX11Connection();
    ASSERT_TRUE(display);
    // WM_CLASS is Latin-1: instance "caf\xe9", class "Caf\xe9".
    const char wmClass[] = "caf\xe9\0Caf\xe9";
    XChangeProperty(display.get(), window, XA_WM_CLASS, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(wmClass), sizeof wmClass);
    const char badTitle[] = "bad\xff";
    XChangeProperty(display.get(), window, XInternAtom(display.get(), "_NET_WM_NAME", False),
                    XInternAtom(display.get(), "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(badTitle), sizeof badTitle - 1);
    XSync(display.get(), False);
  }
  const auto windows = list->onScreenWindows();
  ASSERT_TRUE(windows);
  ASSERT_EQ(windows->size(), 1u);
  EXPECT_EQ(windows->front().appClass, "Caf\u00e9");
  // A UTF-8 title that is not UTF-8 gives way to the legacy name.
  EXPECT_EQ(windows->front().name, "Plain");

  test::ChildProcess program({QC_PROGRAM, "--list-windows"}, desktop_->environment());
  ASSERT_EQ(program.waitForExit(60s), 0) << program.stderrText();
  ASSERT_TRUE(program.waitForOutputEnd(10s));
  const auto document = nlohmann::json::parse(program.stdoutText(), nullptr, false);
  ASSERT_FALSE(document.is_discarded()) << program.stdoutText();
  const auto& entry = document["windows"][std::to_string(window)];
  EXPECT_EQ(entry["appName"], "Caf\u00e9");
  EXPECT_EQ(entry["windowTitle"], "Plain");
}

TEST_P(X11WindowList, BoundsInPointsAtScaleTwo) {
  show("Alpha", "200x120+50+60");
  ASSERT_EQ(desktop_->run({"sh", "-c", "echo 'Xft.dpi: 192' | xrdb -load"}), 0);
  auto list = linux_desktop::makeX11WindowList();
  const auto windows = windowsOnceListed(*list, 1, 60);
  ASSERT_EQ(windows.size(), 1u);
  ASSERT_TRUE(windows[0].bounds);
  EXPECT_GE(windows[0].bounds->width, 100);
  EXPECT_LT(windows[0].bounds->width, 120);
  EXPECT_GE(windows[0].bounds->height, 60);
  if (!GetParam()) {
    EXPECT_DOUBLE_EQ(windows[0].bounds->x, 25);
  }
}

// Waits until the process runs its program (a spawned child carries its
// parent's name until it has called exec).
void waitForProgramName(pid_t pid, const std::string& prefix) {
  for (int attempt = 0; attempt < 250; ++attempt) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    if (std::string name; std::getline(comm, name) && name.starts_with(prefix)) return;
    std::this_thread::sleep_for(20ms);
  }
}

TEST_P(X11WindowList, RunningApplicationsByProcessId) {
  auto& client = show("Alpha", "200x120+50+60");
  auto& sleeper = desktop_->spawn({"sleep", "60"});
  const auto dataHome =
      std::filesystem::temp_directory_path() / ("qc-apps-" + std::to_string(getpid()));
  std::filesystem::create_directories(dataHome / "applications");
  setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
  auto applications = linux_desktop::makeX11RunningApplications();
  windowsOnceListed(*linux_desktop::makeX11WindowList(), 1);

  auto app = applications->byPid(client.pid());
  ASSERT_TRUE(app);
  EXPECT_EQ(app->name, "ColourWindow");
  EXPECT_FALSE(app->desktopEntryId);

  std::ofstream(dataHome / "applications" / "colour_window.desktop") << "[Desktop Entry]\n";
  app = applications->byPid(client.pid());
  ASSERT_TRUE(app);
  EXPECT_EQ(app->desktopEntryId, "colour_window");

  waitForProgramName(sleeper.pid(), "sleep");
  app = applications->byPid(sleeper.pid());
  ASSERT_TRUE(app);
  EXPECT_EQ(app->name, "sleep");

  // The kernel keeps 15 bytes of a program's name, here cutting the last
  // character in two; the half character is left out.
  const std::string longName = std::string(14, 'z') + "\u00e9";
  std::filesystem::create_symlink("/bin/sleep", dataHome / longName);
  auto& cut = desktop_->spawn({(dataHome / longName).string(), "60"});
  waitForProgramName(cut.pid(), "zz");
  app = applications->byPid(cut.pid());
  ASSERT_TRUE(app);
  EXPECT_EQ(app->name, std::string(14, 'z'));

  sleeper.signal(SIGKILL);
  sleeper.waitForExit(10s);
  EXPECT_FALSE(applications->byPid(sleeper.pid()));
  EXPECT_FALSE(applications->byPid(0));
  std::filesystem::remove_all(dataHome);
}

// A server that went away answers with an error, not with an empty desktop.
TEST(X11WindowListWithoutServer, IsAnError) {
  auto desktop = std::make_unique<test::VirtualDesktop>(test::VirtualDesktop::Options{});
  setenv("DISPLAY", desktop->display().c_str(), 1);
  auto list = linux_desktop::makeX11WindowList();
  ASSERT_TRUE(list->onScreenWindows());
  desktop.reset();
  for (const auto& answer : {list->onScreenWindows(), list->findWindow(1)}) {
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().domain, "QuilloryCapture.X11");
    EXPECT_EQ(answer.error().description, "The X display cannot be reached");
  }
}

INSTANTIATE_TEST_SUITE_P(WindowManager, X11WindowList, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Managed" : "Unmanaged"; });

}  // namespace
}  // namespace qc
