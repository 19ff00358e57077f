#pragma once

namespace qc::platform {

struct Point {
  double x = 0;
  double y = 0;
};

struct Size {
  double width = 0;
  double height = 0;
};

// Origin and size in points.
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  bool isEmpty() const { return !(width > 0) || !(height > 0); }
  double midX() const { return x + width / 2; }
  double midY() const { return y + height / 2; }
  // Half-open on the far edges, so adjacent screens never both contain a point.
  bool contains(Point p) const {
    return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height;
  }
};

}  // namespace qc::platform
