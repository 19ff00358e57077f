#include "platform/linux/x11/x11_cursors.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/virtual_desktop.h"

namespace qc {
namespace {

using namespace std::chrono_literals;
using platform::Cursor;
using platform::StandardCursor;
using test::VirtualDesktop;

constexpr StandardCursor kAllStandardCursors[] = {
    StandardCursor::arrow,     StandardCursor::text,     StandardCursor::verticalText,
    StandardCursor::pointer,   StandardCursor::alias,    StandardCursor::copy,
    StandardCursor::crosshair, StandardCursor::grab,     StandardCursor::grabbing,
    StandardCursor::wResize,   StandardCursor::eResize,  StandardCursor::nResize,
    StandardCursor::sResize,   StandardCursor::ewResize, StandardCursor::nsResize,
};

bool sameImage(const Cursor& a, const Cursor& b) {
  return a.image && b.image && *a.image == *b.image && a.hotSpot.x == b.hotSpot.x &&
         a.hotSpot.y == b.hotSpot.y;
}

class X11CursorsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    desktop_ = std::make_unique<VirtualDesktop>(VirtualDesktop::Options{});
    setenv("DISPLAY", desktop_->display().c_str(), 1);
  }
  static void TearDownTestSuite() { desktop_.reset(); }

  // Shows a 100x100 window with the cursor at (x, y) and waits until it is mapped.
  static void showWindow(int x, int y, const std::string& cursor) {
    auto& client = desktop_->spawn({std::string(QC_TEST_CLIENTS_DIR) + "/cursor_window",
                                    std::to_string(x), std::to_string(y), "100", "100", cursor});
    ASSERT_TRUE(client.waitForStdout("ready", 10s)) << client.stderrText();
  }

  // The cursor shown once the pointer moved to (x, y) into a window whose
  // cursor differs from the one shown before; the server may take a moment.
  std::shared_ptr<const Cursor> cursorAfterMovingTo(int x, int y) {
    const auto before = cursors_->currentCursor();
    desktop_->run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
    std::shared_ptr<const Cursor> shown;
    for (int attempt = 0; attempt < 100; ++attempt) {
      shown = cursors_->currentCursor();
      if (shown != before) break;
      std::this_thread::sleep_for(20ms);
    }
    return shown;
  }

  static std::unique_ptr<VirtualDesktop> desktop_;
  std::unique_ptr<platform::Cursors> cursors_ = linux_desktop::makeX11Cursors();
};

std::unique_ptr<VirtualDesktop> X11CursorsTest::desktop_;

TEST_F(X11CursorsTest, EveryStandardCursorComesFromTheThemeUnderItsOwnName) {
  std::vector<std::string> names;
  for (StandardCursor which : kAllStandardCursors) {
    auto cursor = cursors_->standardCursor(which);
    ASSERT_NE(cursor, nullptr) << static_cast<int>(which);
    ASSERT_TRUE(cursor->image && !cursor->image->encoding.empty());
    EXPECT_GT(cursor->image->size.width, 0);
    for (const auto& seen : names) EXPECT_NE(cursor->name, seen);
    names.push_back(cursor->name);
  }
}

struct WindowCursorCase {
  std::string clientCursor;
  StandardCursor expected;
};

TEST_F(X11CursorsTest, CursorOfTheWindowUnderThePointerEqualsItsStandardCursor) {
  // Legacy names, as older toolkits set them, and an unnamed copy of a theme image.
  const std::vector<WindowCursorCase> cases = {
      {"xterm", StandardCursor::text},          {"hand2", StandardCursor::pointer},
      {"crosshair", StandardCursor::crosshair}, {"sb_h_double_arrow", StandardCursor::ewResize},
      {"top_side", StandardCursor::nResize},    {"unnamed:text", StandardCursor::text},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].clientCursor);
    const int left = 10 + static_cast<int>(i) * 110;
    showWindow(left, 100, cases[i].clientCursor);
    auto shown = cursorAfterMovingTo(left + 50, 150);
    ASSERT_NE(shown, nullptr);
    auto standard = cursors_->standardCursor(cases[i].expected);
    ASSERT_NE(standard, nullptr);
    if (cases[i].clientCursor.rfind("unnamed:", 0) == 0) {
      EXPECT_EQ(shown->name, "");
      EXPECT_TRUE(sameImage(*shown, *standard));
    } else {
      EXPECT_EQ(shown->name, standard->name);
      EXPECT_TRUE(sameImage(*shown, *standard));
    }
    // Only the one it is.
    for (StandardCursor other : kAllStandardCursors) {
      if (other == cases[i].expected) continue;
      auto otherCursor = cursors_->standardCursor(other);
      if (!otherCursor || otherCursor->name == standard->name) continue;
      EXPECT_NE(shown->name, otherCursor->name);
    }
  }
}

TEST_F(X11CursorsTest, UnnamedImageKeepsItsSizeAndHotSpot) {
  showWindow(100, 400, "unnamed-9x18");
  auto shown = cursorAfterMovingTo(150, 450);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->name, "");
  ASSERT_TRUE(shown->image);
  EXPECT_EQ(shown->image->size.width, 9);
  EXPECT_EQ(shown->image->size.height, 18);
  EXPECT_EQ(shown->hotSpot.x, 4);
  EXPECT_EQ(shown->hotSpot.y, 9);
  // Unchanged, it is the same cursor.
  EXPECT_EQ(cursors_->currentCursor(), shown);
}

TEST_F(X11CursorsTest, MouseLocationIsMeasuredUpFromTheBottomOfThePrimaryMonitor) {
  desktop_->run({"xdotool", "mousemove", "300", "200"});
  const platform::Point location = cursors_->pointerLocation();
  EXPECT_EQ(location.x, 300);
  EXPECT_EQ(location.y, 720 - 200);
}

}  // namespace
}  // namespace qc
