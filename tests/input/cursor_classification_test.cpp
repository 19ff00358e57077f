#include "input/cursor_classification.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "sim/sim_input.h"

namespace qc {
namespace {

using platform::Cursor;
using platform::CursorImage;
using platform::Point;
using platform::Size;
using platform::StandardCursor;
using sim::makeCursor;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::shared_ptr<const Cursor> shared(Cursor cursor) {
  return std::make_shared<const Cursor>(std::move(cursor));
}

CursorImage image(Size size, std::vector<uint8_t> encoding) {
  return CursorImage{size, std::move(encoding)};
}

TEST(CursorMatches, NameOrPictureByValueAndAlwaysTheHotSpot) {
  const CursorImage picture = image({16, 16}, {1, 2, 3});
  const CursorImage otherBytes = image({16, 16}, {1, 2, 4});
  const CursorImage otherSize = image({16, 17}, {1, 2, 3});
  const auto current = shared(makeCursor("", picture, {4, 9}));

  struct Case {
    const char* name;
    std::shared_ptr<const Cursor> current;
    std::shared_ptr<const Cursor> candidate;
    bool matches;
  };
  const Case cases[] = {
      {"no candidate", current, nullptr, false},
      {"the same object", current, current, true},
      {"equal by name, though nothing else is alike", shared(makeCursor("xterm", picture, {1, 1})),
       shared(makeCursor("xterm", otherBytes, {9, 9})), true},
      {"no name is not a name", current, shared(makeCursor("", otherBytes, {4, 9})), false},
      {"an equal picture and hot spot", current, shared(makeCursor("", picture, {4, 9})), true},
      {"an equal picture, another hot spot", current, shared(makeCursor("", picture, {4, 9.001})),
       false},
      {"other bytes", current, shared(makeCursor("", otherBytes, {4, 9})), false},
      {"the same bytes at another size", current, shared(makeCursor("", otherSize, {4, 9})), false},
      {"current has no picture", shared(makeCursor("", std::nullopt, {4, 9})),
       shared(makeCursor("", picture, {4, 9})), false},
      {"candidate has no picture", current, shared(makeCursor("", std::nullopt, {4, 9})), false},
      {"neither has a picture", shared(makeCursor("", std::nullopt, {4, 9})),
       shared(makeCursor("", std::nullopt, {4, 9})), false},
      {"an equal picture, hot spots not a number", shared(makeCursor("", picture, {kNaN, 9})),
       shared(makeCursor("", picture, {kNaN, 9})), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cursorMatches(*c.current, c.candidate), c.matches) << c.name;
  }
}

TEST(FallbackCursorTypeByMetrics, SizeAndHotSpotWithinHalfAPoint) {
  struct Case {
    double width, height, hotX, hotY;
    const char* type;  // nullptr: none
  };
  const Case cases[] = {
      {9, 18, 4, 9, "text"},      {9.5, 18.5, 4.5, 9.5, "text"}, {8.5, 17.5, 3.5, 8.5, "text"},
      {9.6, 18, 4, 9, nullptr},   {9, 18.6, 4, 9, nullptr},      {9, 18, 3.4, 9, nullptr},
      {9, 18, 4, 9.6, nullptr},   {32, 32, 13, 8, "pointer"},    {32.5, 31.5, 12.5, 8.5, "pointer"},
      {32, 32, 13, 9, nullptr},   {kNaN, 18, 4, 9, nullptr},     {9, kNaN, 4, 9, nullptr},
      {32, 32, kNaN, 8, nullptr}, {32, 32, 13, kNaN, nullptr},   {16, 16, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.width << "x" << c.height << " at (" << c.hotX << ", " << c.hotY << ")");
    const Cursor cursor = makeCursor("", image({c.width, c.height}, {}), {c.hotX, c.hotY});
    const auto type = fallbackCursorTypeByMetrics(cursor);
    if (c.type) {
      EXPECT_EQ(type, c.type);
    } else {
      EXPECT_FALSE(type.has_value()) << *type;
    }
  }
  EXPECT_FALSE(fallbackCursorTypeByMetrics(makeCursor("", std::nullopt, {4, 9})).has_value());
}

class ClassifyCursorTest : public ::testing::Test {
 protected:
  // Every standard cursor with its own name, image and hot spot.
  ClassifyCursorTest() {
    for (int kind = 0; kind <= static_cast<int>(StandardCursor::nsResize); ++kind) {
      const uint8_t byte = static_cast<uint8_t>(kind);
      cursors.standard[static_cast<StandardCursor>(kind)] = makeCursor(
          "standard-" + std::to_string(kind), image({24, 24}, {byte}), {1, double(kind)});
    }
  }
  std::string classify(const Cursor& current) {
    cursors.standardQueries.clear();
    return std::string(classifyCursor(cursors, current));
  }
  sim::SimCursors cursors;
};

// Which type each shape gives is checked end to end on a desktop; here, the
// search itself.
TEST_F(ClassifyCursorTest, StandardCursorsAreTriedInOrderStoppingAtTheMatch) {
  for (int kind = 0; kind <= static_cast<int>(StandardCursor::nsResize); ++kind) {
    SCOPED_TRACE(kind);
    Cursor current = cursors.standard[static_cast<StandardCursor>(kind)];
    current.name.clear();  // recognised by its image and hot spot alone
    classify(current);
    EXPECT_EQ(cursors.standardQueries.size(), static_cast<size_t>(kind) + 1);
    EXPECT_EQ(cursors.standardQueries.back(), static_cast<StandardCursor>(kind));
  }
}

TEST_F(ClassifyCursorTest, UnrecognisedCursorsFallBackToMetricsThenDefault) {
  const Cursor text = makeCursor("", image({9, 18}, {}), {4, 9});
  const Cursor pointer = makeCursor("", image({32, 32}, {}), {13, 8});
  const Cursor other = makeCursor("", image({32, 32}, {}), {13, 9});
  const Cursor imageless = makeCursor("", std::nullopt, {4, 9});
  EXPECT_EQ(classify(text), "text");
  EXPECT_EQ(cursors.standardQueries.size(), 15u);
  EXPECT_EQ(classify(pointer), "pointer");
  EXPECT_EQ(classify(other), "default");
  EXPECT_EQ(classify(imageless), "default");
}

TEST_F(ClassifyCursorTest, MissingStandardCursorsAreSkipped) {
  const Cursor crosshair = cursors.standard[StandardCursor::crosshair];
  cursors.standard.clear();
  EXPECT_EQ(classify(crosshair), "default");
  cursors.standard[StandardCursor::crosshair] = crosshair;
  EXPECT_EQ(classify(crosshair), "crosshair");
}

}  // namespace
}  // namespace qc
