// Which backend serves a session.
#include "platform/linux/desktop_session.h"

#include <gtest/gtest.h>

namespace qc::linux_desktop {
namespace {

TEST(DesktopSession, WaylandWhenItsDisplayAnswersOrTheSessionSaysSo) {
  using Backend = DesktopBackend;
  struct Case {
    std::optional<std::string> waylandDisplay;
    bool reachable;
    std::optional<std::string> sessionType;
    Backend expected;
  };
  const Case cases[] = {
      {"wayland-1", true, std::nullopt, Backend::wayland},
      // XWayland's DISPLAY plays no part: the Wayland socket decides.
      {"wayland-1", true, "x11", Backend::wayland},
      {std::nullopt, false, "wayland", Backend::wayland},
      {"wayland-9", false, "wayland", Backend::wayland},
      {"wayland-9", false, std::nullopt, Backend::x11},
      {"wayland-9", false, "x11", Backend::x11},
      {std::nullopt, false, "tty", Backend::x11},
      {std::nullopt, false, std::nullopt, Backend::x11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.waylandDisplay.value_or("-") + (c.reachable ? " reachable " : " ") +
                 c.sessionType.value_or("-"));
    EXPECT_EQ(chooseDesktopBackend({c.waylandDisplay, c.reachable, c.sessionType}), c.expected);
  }
}

}  // namespace
}  // namespace qc::linux_desktop
