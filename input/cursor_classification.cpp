#include "input/cursor_classification.h"

#include <array>

namespace qc {
namespace {

using platform::StandardCursor;

struct StandardCursorType {
  StandardCursor cursor;
  std::string_view type;
};

// In the order they are tried.
constexpr std::array<StandardCursorType, 15> kStandardCursorTypes = {{
    {StandardCursor::arrow, "default"},
    {StandardCursor::text, "text"},
    {StandardCursor::verticalText, "text"},
    {StandardCursor::pointer, "pointer"},
    {StandardCursor::alias, "pointer"},
    {StandardCursor::copy, "pointer"},
    {StandardCursor::crosshair, "crosshair"},
    {StandardCursor::grab, "grab"},
    {StandardCursor::grabbing, "grab"},
    {StandardCursor::wResize, "resize"},
    {StandardCursor::eResize, "resize"},
    {StandardCursor::nResize, "resize"},
    {StandardCursor::sResize, "resize"},
    {StandardCursor::ewResize, "resize"},
    {StandardCursor::nsResize, "resize"},
}};

struct CursorMetrics {
  std::string_view type;
  platform::Size imageSize;
  platform::Point hotSpot;
};

constexpr std::array<CursorMetrics, 2> kFallbackMetrics = {{
    {"text", {9, 18}, {4, 9}},
    {"pointer", {32, 32}, {13, 8}},
}};

constexpr double kMetricTolerance = 0.5;

bool equalPoints(platform::Point a, platform::Point b) {
  return a.x == b.x && a.y == b.y;
}

// A measure that is not a number fails.
bool nearTo(double value, double reference) {
  const double difference = value > reference ? value - reference : reference - value;
  return difference <= kMetricTolerance;
}

}  // namespace

bool cursorMatches(const platform::Cursor& current,
                   const std::shared_ptr<const platform::Cursor>& candidate) {
  if (!candidate) return false;
  // A theme's name stands for its shape, whatever picture the theme gives it.
  if (!current.name.empty() && current.name == candidate->name) return true;
  if (!current.image || !candidate->image) return false;
  // The costly comparison comes last.
  return equalPoints(current.hotSpot, candidate->hotSpot) && *current.image == *candidate->image;
}

std::optional<std::string_view> fallbackCursorTypeByMetrics(const platform::Cursor& cursor) {
  if (!cursor.image) return std::nullopt;
  const platform::Size size = cursor.image->size;
  const platform::Point hotSpot = cursor.hotSpot;
  for (const CursorMetrics& metrics : kFallbackMetrics) {
    if (nearTo(size.width, metrics.imageSize.width) &&
        nearTo(size.height, metrics.imageSize.height) && nearTo(hotSpot.x, metrics.hotSpot.x) &&
        nearTo(hotSpot.y, metrics.hotSpot.y)) {
      return metrics.type;
    }
  }
  return std::nullopt;
}

std::string_view classifyCursor(platform::Cursors& cursors, const platform::Cursor& current) {
  for (const StandardCursorType& entry : kStandardCursorTypes) {
    if (cursorMatches(current, cursors.standardCursor(entry.cursor))) return entry.type;
  }
  return fallbackCursorTypeByMetrics(current).value_or("default");
}

}  // namespace qc
