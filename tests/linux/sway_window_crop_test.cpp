// A sway window recording's crop: where the window lies in an image of the
// shared output, and finding the window in sway's layout tree.
#include <gtest/gtest.h>

#include <vector>

#include "platform/linux/wayland/raw_frame_converter.h"
#include "platform/linux/wayland/shared_output_window.h"
#include "platform/linux/wayland/sway_window_list.h"

namespace qc::linux_desktop {
namespace {

using platform::Rect;

TEST(SwayWindowCrop, TheWindowInTheImageFollowsTheOutputsPlaceAndScaleAndStaysInside) {
  struct Case {
    const char* what;
    Rect output;  // logical
    int imageWidth;
    int imageHeight;
    Rect window;                        // logical
    std::optional<PixelRect> expected;  // in the image's pixels
  };
  const Case cases[] = {
      {"scale 1", {0, 0, 640, 360}, 640, 360, {100, 60, 200, 120}, PixelRect{100, 60, 200, 120}},
      {"scale 2", {0, 0, 640, 360}, 1280, 720, {100, 60, 200, 120}, PixelRect{200, 120, 400, 240}},
      // Each edge is rounded on its own: 151.5 to 453 across, 49.5 to 198 down.
      {"scale 1.5",
       {0, 0, 1280, 720},
       1920,
       1080,
       {101, 33, 201, 99},
       PixelRect{152, 50, 301, 148}},
      {"second output",
       {1280, 0, 1280, 720},
       1280,
       720,
       {1380, 100, 300, 200},
       PixelRect{100, 100, 300, 200}},
      {"past the far edges",
       {0, 0, 640, 360},
       640,
       360,
       {540, 300, 200, 120},
       PixelRect{540, 300, 100, 60}},
      {"past the near edges",
       {0, 0, 640, 360},
       640,
       360,
       {-50, -20, 200, 120},
       PixelRect{0, 0, 150, 100}},
      {"off the output", {0, 0, 640, 360}, 640, 360, {700, 0, 100, 100}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Rows padded beyond the pixels, as compositors' strides often are.
    const int bytesPerRow = c.imageWidth * 4 + 64;
    std::vector<uint8_t> pixels(static_cast<size_t>(bytesPerRow) * c.imageHeight);
    const RawVideoFrame image{pixels.data(), c.imageWidth, c.imageHeight, bytesPerRow,
                              RawPixelOrder::rgbx};
    SharedOutputWindow window(c.output, c.window);
    const auto area = window.inImage(c.imageWidth, c.imageHeight);
    ASSERT_TRUE(area);
    const std::optional<RawVideoFrame> cropped = cropFrame(image, *area);
    ASSERT_EQ(cropped.has_value(), c.expected.has_value());
    if (!cropped) continue;
    const PixelRect& expected = *c.expected;
    EXPECT_EQ(cropped->pixels - pixels.data(), expected.y * bytesPerRow + expected.x * 4);
    EXPECT_EQ(cropped->width, expected.width);
    EXPECT_EQ(cropped->height, expected.height);
    EXPECT_EQ(cropped->bytesPerRow, bytesPerRow);
    EXPECT_EQ(cropped->order, RawPixelOrder::rgbx);
  }
}

TEST(SwayWindowCrop, AHiddenWindowHasNoPlaceUntilItShowsAgain) {
  SharedOutputWindow window({0, 0, 640, 360}, {10, 20, 30, 40});
  window.hide();
  EXPECT_FALSE(window.inImage(640, 360));
  window.moveTo({50, 60, 70, 80});
  const auto area = window.inImage(640, 360);
  ASSERT_TRUE(area);
  EXPECT_EQ(area->x, 50);
  EXPECT_EQ(area->height, 80);
}

// A tree as GET_TREE gives it, cut down: a visible tiled view and a floating
// one on a workspace not shown.
constexpr const char* kTree = R"({"id":1,"type":"root","nodes":[{"id":3,"type":"output",
  "nodes":[
    {"id":4,"type":"workspace","nodes":[{"id":7,"pid":100,"app_id":"foot","name":"Shown",
      "visible":true,"rect":{"x":0,"y":0,"width":640,"height":360}}]},
    {"id":5,"type":"workspace","nodes":[],"floating_nodes":[{"id":9,"pid":101,
      "app_id":"foot","name":"Elsewhere","visible":false,
      "rect":{"x":10,"y":20,"width":300,"height":200}}]}]}]})";

TEST(SwayWindowCrop, AWindowIsFoundInTheTreeShownOrNot) {
  const auto shown = findSwayView(kTree, 7);
  ASSERT_TRUE(shown && shown.value());
  EXPECT_TRUE(shown.value()->visible);
  EXPECT_EQ(shown.value()->description.bounds->width, 640);

  const auto hidden = findSwayView(kTree, 9);
  ASSERT_TRUE(hidden && hidden.value());
  EXPECT_FALSE(hidden.value()->visible);
  EXPECT_EQ(hidden.value()->description.bounds->x, 10);
  EXPECT_EQ(hidden.value()->description.name, "Elsewhere");

  // Containers that hold views are no windows.
  for (const uint32_t absent : {4u, 5u, 8u}) {
    const auto found = findSwayView(kTree, absent);
    ASSERT_TRUE(found);
    EXPECT_FALSE(found.value()) << absent;
  }
  EXPECT_FALSE(findSwayView("no tree", 7));
  // The window list shows only what is on screen.
  const auto listed = swayViews(kTree);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().id, 7u);
}

}  // namespace
}  // namespace qc::linux_desktop
