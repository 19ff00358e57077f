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
using platform::Point;
using platform::StandardCursor;
using sim::makeCursor;
using sim::makeCursorImage;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::shared_ptr<const Cursor> shared(Cursor cursor) {
  return std::make_shared<const Cursor>(std::move(cursor));
}

TEST(CursorMatches, IdentityNameImageThenEncodingAndAlwaysTheHotSpot) {
  const auto image = makeCursorImage({16, 16}, std::vector<uint8_t>{1, 2, 3});
  const auto sameBytes = makeCursorImage({16, 16}, std::vector<uint8_t>{1, 2, 3});
  const auto otherBytes = makeCursorImage({16, 16}, std::vector<uint8_t>{1, 2, 4});
  const auto unencodable = makeCursorImage({16, 16}, std::nullopt);
  const auto alsoUnencodable = makeCursorImage({16, 16}, std::nullopt);
  const auto current = shared(makeCursor("", image, {4, 9}));

  struct Case {
    const char* name;
    std::shared_ptr<const Cursor> current;
    std::shared_ptr<const Cursor> candidate;
    bool matches;
  };
  const Case cases[] = {
      {"no candidate", current, nullptr, false},
      {"the same object", current, current, true},
      {"equal by name, though nothing else is alike", shared(makeCursor("xterm", image, {1, 1})),
       shared(makeCursor("xterm", otherBytes, {9, 9})), true},
      {"no name is not a name", current, shared(makeCursor("", otherBytes, {4, 9})), false},
      {"the same image and hot spot", current, shared(makeCursor("", image, {4, 9})), true},
      {"the same image, another hot spot", current, shared(makeCursor("", image, {4, 9.001})),
       false},
      {"identical bytes and hot spot", current, shared(makeCursor("", sameBytes, {4, 9})), true},
      {"identical bytes, another hot spot", current, shared(makeCursor("", sameBytes, {5, 9})),
       false},
      {"other bytes", current, shared(makeCursor("", otherBytes, {4, 9})), false},
      {"current has no image", shared(makeCursor("", nullptr, {4, 9})),
       shared(makeCursor("", image, {4, 9})), false},
      {"candidate has no image", current, shared(makeCursor("", nullptr, {4, 9})), false},
      {"neither image can be encoded", shared(makeCursor("", unencodable, {4, 9})),
       shared(makeCursor("", alsoUnencodable, {4, 9})), false},
      {"one image cannot be encoded", current, shared(makeCursor("", unencodable, {4, 9})), false},
      {"the same image, hot spots not a number", shared(makeCursor("", image, {kNaN, 9})),
       shared(makeCursor("", image, {kNaN, 9})), false},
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
    const Cursor cursor =
        makeCursor("", makeCursorImage({c.width, c.height}, std::nullopt), {c.hotX, c.hotY});
    const auto type = fallbackCursorTypeByMetrics(cursor);
    if (c.type) {
      EXPECT_EQ(type, c.type);
    } else {
      EXPECT_FALSE(type.has_value()) << *type;
    }
  }
  EXPECT_FALSE(fallbackCursorTypeByMetrics(makeCursor("", nullptr, {4, 9})).has_value());
}

class ClassifyCursorTest : public ::testing::Test {
 protected:
  // Every standard cursor with its own name, image and hot spot.
  ClassifyCursorTest() {
    for (int kind = 0; kind <= static_cast<int>(StandardCursor::ResizeUpDown); ++kind) {
      const uint8_t byte = static_cast<uint8_t>(kind);
      cursors.standard[static_cast<StandardCursor>(kind)] =
          makeCursor("standard-" + std::to_string(kind),
                     makeCursorImage({24, 24}, std::vector<uint8_t>{byte}), {1, double(kind)});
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
  for (int kind = 0; kind <= static_cast<int>(StandardCursor::ResizeUpDown); ++kind) {
    SCOPED_TRACE(kind);
    Cursor current = cursors.standard[static_cast<StandardCursor>(kind)];
    current.name.clear();  // recognised by its image and hot spot alone
    classify(current);
    EXPECT_EQ(cursors.standardQueries.size(), static_cast<size_t>(kind) + 1);
    EXPECT_EQ(cursors.standardQueries.back(), static_cast<StandardCursor>(kind));
  }
}

TEST_F(ClassifyCursorTest, UnrecognisedCursorsFallBackToMetricsThenDefault) {
  const Cursor text = makeCursor("", makeCursorImage({9, 18}, std::nullopt), {4, 9});
  const Cursor pointer = makeCursor("", makeCursorImage({32, 32}, std::nullopt), {13, 8});
  const Cursor other = makeCursor("", makeCursorImage({32, 32}, std::nullopt), {13, 9});
  const Cursor imageless = makeCursor("", nullptr, {4, 9});
  EXPECT_EQ(classify(text), "text");
  EXPECT_EQ(cursors.standardQueries.size(), 15u);
  EXPECT_EQ(classify(pointer), "pointer");
  EXPECT_EQ(classify(other), "default");
  EXPECT_EQ(classify(imageless), "default");
}

TEST_F(ClassifyCursorTest, MissingStandardCursorsAreSkipped) {
  const Cursor crosshair = cursors.standard[StandardCursor::Crosshair];
  cursors.standard.clear();
  EXPECT_EQ(classify(crosshair), "default");
  cursors.standard[StandardCursor::Crosshair] = crosshair;
  EXPECT_EQ(classify(crosshair), "crosshair");
}

}  // namespace
}  // namespace qc
