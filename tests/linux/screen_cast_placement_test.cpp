// Stream pixels to the records' points: the output the portal's stream
// shows, the scale it is cast at, and the primary display's corner; and
// which whole output a stream shows, the only one a recording may copy.
#include "platform/linux/wayland/screen_cast_placement.h"

#include <gtest/gtest.h>

namespace qc::linux_desktop {
namespace {

WaylandOutput output(int x, int y, int width, int height, int pixelsPerPoint) {
  WaylandOutput made;
  made.x = x;
  made.y = y;
  made.width = width;
  made.height = height;
  made.pixelWidth = width * pixelsPerPoint;
  made.pixelHeight = height * pixelsPerPoint;
  made.scale = pixelsPerPoint;
  return made;
}

struct Case {
  const char* name;
  std::vector<WaylandOutput> outputs;  // the first is the primary display
  ScreenCastStream stream;
  int streamWidth, streamHeight;  // pixels
  platform::Point pixel;
  std::optional<platform::Point> point;  // top-left of the primary, y down
  platform::Point upwards;               // from the primary's bottom edge
};

TEST(ScreenCastPlacement, StreamPixelsBecomePointsFromThePrimaryDisplaysCorner) {
  const std::vector<WaylandOutput> sideBySide = {output(0, 0, 1280, 720, 1),
                                                 output(1280, 0, 1280, 720, 2)};
  const Case cases[] = {
      {"the second output, at scale 2",
       sideBySide,
       {.x = 1280, .y = 0, .width = 1280, .height = 720},
       2560,
       1440,
       {200, 100},
       platform::Point{1380, 50},
       {1380, 670}},
      {"cast smaller than the output",
       sideBySide,
       {.x = 1280, .y = 0, .width = 1280, .height = 720},
       640,
       360,
       {200, 100},
       platform::Point{1680, 200},
       {1680, 520}},
      {"a primary display away from the layout's origin",
       {output(100, 200, 800, 600, 1), output(900, 200, 800, 600, 1)},
       {.x = 100, .y = 200, .width = 800, .height = 600},
       800,
       600,
       {10, 20},
       platform::Point{10, 20},
       {10, 580}},
      {"no position or size from the portal: the first output's",
       {output(0, 0, 1280, 720, 2)},
       {},
       2560,
       1440,
       {100, 100},
       platform::Point{50, 50},
       {50, 670}},
      {"beyond the stream's edge",
       sideBySide,
       {.x = 1280, .y = 0, .width = 1280, .height = 720},
       2560,
       1440,
       {2560, 100},
       std::nullopt,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StreamPlacement placement = placeScreenCastStream(c.stream, c.outputs);
    const auto point =
        streamPointToDesktop(placement, c.pixel.x, c.pixel.y, c.streamWidth, c.streamHeight);
    ASSERT_EQ(point.has_value(), c.point.has_value());
    if (!point) continue;
    EXPECT_DOUBLE_EQ(point->x, c.point->x);
    EXPECT_DOUBLE_EQ(point->y, c.point->y);
    const platform::Point upwards = upwardsFromPrimaryBottom(placement, *point);
    EXPECT_DOUBLE_EQ(upwards.x, c.upwards.x);
    EXPECT_DOUBLE_EQ(upwards.y, c.upwards.y);
  }
}

TEST(ScreenCastPlacement, AStreamShowsTheWholeOutputAtItsPlaceOfItsSizeOrNone) {
  // The second output lies left of the first, so the first listed is not the
  // one at the layout's origin.
  const std::vector<WaylandOutput> outputs = {output(1280, 0, 1280, 720, 2),
                                              output(0, 0, 1280, 720, 1)};
  struct ShownCase {
    const char* name;
    ScreenCastStream stream;
    std::optional<int> shown;  // index in outputs
  };
  const ShownCase cases[] = {
      {"logical place and size", {.x = 0, .y = 0, .width = 1280, .height = 720}, 1},
      {"size in pixels, at scale 2", {.x = 1280, .y = 0, .width = 2560, .height = 1440}, 0},
      {"logical size at scale 2", {.x = 1280, .y = 0, .width = 1280, .height = 720}, 0},
      {"no position",
       {.x = std::nullopt, .y = std::nullopt, .width = 1280, .height = 720},
       std::nullopt},
      {"no size", {.x = 0, .y = 0, .width = std::nullopt, .height = std::nullopt}, std::nullopt},
      {"a part of an output", {.x = 0, .y = 0, .width = 640, .height = 360}, std::nullopt},
      {"a window inside an output",
       {.x = 100, .y = 50, .width = 1280, .height = 720},
       std::nullopt},
      {"no output there", {.x = 2560, .y = 0, .width = 1280, .height = 720}, std::nullopt},
  };
  for (const ShownCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<WaylandOutput> shown = outputShownBy(c.stream, outputs);
    ASSERT_EQ(shown.has_value(), c.shown.has_value());
    if (shown) {
      EXPECT_EQ(shown->x, outputs[*c.shown].x);
    }
  }
}

}  // namespace
}  // namespace qc::linux_desktop
