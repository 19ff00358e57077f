// Permissions, screens and shareable content of the X11 backend on a private
// virtual desktop.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <future>
#include <thread>

#include "platform/linux/x11/x11_desktop_session.h"
#include "platform/linux/x11/x11_permissions.h"
#include "platform/linux/x11/x11_recordable_content.h"
#include "platform/linux/x11/x11_screens.h"
#include "support/virtual_desktop.h"

namespace qc {
namespace {

using namespace std::chrono_literals;

class X11Services : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    desktop_ = new test::VirtualDesktop({});
    setenv("DISPLAY", desktop_->display().c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete desktop_;
    desktop_ = nullptr;
  }
  void TearDown() override {
    desktop_->run({"sh", "-c", "xrdb -remove"});
    setenv("DISPLAY", desktop_->display().c_str(), 1);
  }
  static test::VirtualDesktop* desktop_;
};
test::VirtualDesktop* X11Services::desktop_ = nullptr;

TEST_F(X11Services, PermissionsGrantedOnAReachableDisplay) {
  auto permissions = linux_desktop::makeX11Permissions();
  EXPECT_TRUE(permissions->screenAccess());
  EXPECT_TRUE(permissions->requestScreenAccess());
  EXPECT_TRUE(permissions->inputAccess());
  linux_desktop::makeX11DesktopSession()->connect();
}

TEST_F(X11Services, NothingGrantedWithoutADisplay) {
  for (const char* display : {"", ":4999"}) {
    SCOPED_TRACE(display);
    setenv("DISPLAY", display, 1);
    auto permissions = linux_desktop::makeX11Permissions();
    EXPECT_FALSE(permissions->screenAccess());
    EXPECT_FALSE(permissions->requestScreenAccess());
    EXPECT_FALSE(permissions->inputAccess());
    linux_desktop::makeX11DesktopSession()->connect();
    EXPECT_TRUE(linux_desktop::makeX11Screens()->screens().empty());
    EXPECT_FALSE(linux_desktop::makeX11Screens()->primaryScreen());
  }
}

TEST_F(X11Services, ScreensInPointsScaledByXftDpi) {
  struct Case {
    const char* resources;
    double scale;
  };
  for (const Case& c : {Case{"", 1.0}, Case{"Xft.dpi: 192", 2.0}, Case{"Xft.dpi:\t144", 1.5}}) {
    SCOPED_TRACE(c.resources);
    ASSERT_EQ(desktop_->run({"sh", "-c", std::string("echo '") + c.resources + "' | xrdb -load"}),
              0);
    auto screens = linux_desktop::makeX11Screens();
    const auto list = screens->screens();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_DOUBLE_EQ(list[0].bounds.x, 0);
    EXPECT_DOUBLE_EQ(list[0].bounds.y, 0);
    EXPECT_DOUBLE_EQ(list[0].bounds.width, 1280 / c.scale);
    EXPECT_DOUBLE_EQ(list[0].bounds.height, 720 / c.scale);
    EXPECT_DOUBLE_EQ(list[0].scale, c.scale);
    ASSERT_TRUE(list[0].id);
    const auto main = screens->primaryScreen();
    ASSERT_TRUE(main);
    EXPECT_EQ(main->id, list[0].id);
  }
}

TEST_F(X11Services, ShareableDisplaysMatchTheScreensAndCompleteOnAWorker) {
  ASSERT_EQ(desktop_->run({"sh", "-c", "echo 'Xft.dpi: 192' | xrdb -load"}), 0);
  auto provider = linux_desktop::makeX11RecordableContent();
  std::promise<std::pair<std::optional<platform::RecordableContent>, std::thread::id>> result;
  int calls = 0;
  provider->findRecordableContent([&](platform::Result<platform::RecordableContent> content) {
    EXPECT_TRUE(content.ok());
    if (++calls == 1 && content) result.set_value({*content, std::this_thread::get_id()});
  });
  auto future = result.get_future();
  ASSERT_EQ(future.wait_for(30s), std::future_status::ready);
  auto [content, thread] = future.get();
  EXPECT_NE(thread, std::this_thread::get_id());
  ASSERT_TRUE(content);
  ASSERT_EQ(content->displays.size(), 1u);
  EXPECT_EQ(content->displays[0].width, 640);
  EXPECT_EQ(content->displays[0].height, 360);
  EXPECT_EQ(content->displays[0].id, linux_desktop::makeX11Screens()->screens().at(0).id);
  provider.reset();  // waits for the worker
  EXPECT_EQ(calls, 1);
}

TEST_F(X11Services, RecordableContentWithoutADisplayIsAnError) {
  setenv("DISPLAY", ":4999", 1);
  auto provider = linux_desktop::makeX11RecordableContent();
  std::promise<bool> failed;
  provider->findRecordableContent(
      [&](platform::Result<platform::RecordableContent> content) { failed.set_value(!content); });
  auto future = failed.get_future();
  ASSERT_EQ(future.wait_for(30s), std::future_status::ready);
  EXPECT_TRUE(future.get());
}

}  // namespace
}  // namespace qc
