// The X connection and its error path: traps that nest, protocol errors that
// no trap takes, and a server that goes away.
#include <gtest/gtest.h>

#include <X11/Xproto.h>
#include <stdlib.h>

#include <mutex>
#include <vector>

#include "platform/linux/x11/x11_connection.h"
#include "platform/process_notices.h"
#include "support/virtual_desktop.h"

namespace qc {
namespace {

using linux_desktop::X11ErrorTrap;

// A window id no client owns: every request on it fails with BadWindow.
constexpr Window kNoWindow = 0x7fffff0;

class X11Connection : public testing::Test {
 protected:
  void SetUp() override {
    setenv("DISPLAY", desktop_.display().c_str(), 1);
    platform::setProcessNoticeSink([this](const std::string& line) {
      std::lock_guard lock(mutex_);
      notices_.push_back(line);
    });
    connection_ = linux_desktop::openX11Connection();
    ASSERT_TRUE(connection_);
  }
  void TearDown() override { platform::setProcessNoticeSink(nullptr); }

  std::vector<std::string> notices() {
    std::lock_guard lock(mutex_);
    return notices_;
  }

  test::VirtualDesktop desktop_{{}};
  linux_desktop::X11Connection connection_;
  std::mutex mutex_;
  std::vector<std::string> notices_;  // guarded by mutex_
};

TEST_F(X11Connection, InnerTrapTakesItsErrorsAndHandsTheOuterOneBack) {
  Display* display = connection_.get();
  X11ErrorTrap outer(display);
  {
    X11ErrorTrap inner(display);
    XMapWindow(display, kNoWindow);
    const auto error = inner.error();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCode, BadWindow);
    EXPECT_EQ(error->requestCode, X_MapWindow);
    EXPECT_EQ(error->resource, kNoWindow);
  }
  EXPECT_FALSE(outer.error());
  XUnmapWindow(display, kNoWindow);
  const auto error = outer.error();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->requestCode, X_UnmapWindow);
  EXPECT_TRUE(notices().empty());
}

TEST_F(X11Connection, UntrappedErrorsAreReportedOncePerKindWithTheirCodes) {
  Display* display = connection_.get();
  XMapWindow(display, kNoWindow);
  XMapWindow(display, kNoWindow + 1);
  XRaiseWindow(display, kNoWindow);
  XSync(display, False);
  const auto lines = notices();
  ASSERT_EQ(lines.size(), 2u) << testing::PrintToString(lines);
  EXPECT_NE(lines[0].find("X error 3 (BadWindow"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("request 8.0"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("resource 0x7fffff0"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("request 12.0"), std::string::npos) << lines[1];
}

TEST_F(X11Connection, ServerGoingAwayMarksTheConnectionLostInsteadOfExiting) {
  EXPECT_FALSE(connection_.lost());
  desktop_.killDisplayServer();
  XSync(connection_.get(), False);
  EXPECT_TRUE(connection_.lost());
  // Later calls fail quietly, and closing is safe.
  XNoOp(connection_.get());
  XSync(connection_.get(), False);
  connection_.reset();
  EXPECT_FALSE(linux_desktop::openX11Connection());
}

}  // namespace
}  // namespace qc
