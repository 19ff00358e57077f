#include "platform/linux/wayland/wayland_cursors.h"

#include <map>

#include "platform/linux/x11/cursor_names.h"

namespace qc::linux_desktop {
namespace {

using platform::Cursor;
using platform::StandardCursor;

class WaylandCursors : public platform::Cursors {
 public:
  WaylandCursors(std::shared_ptr<const StreamPointer> pointer, CursorTheme theme)
      : pointer_(std::move(pointer)), theme_(std::move(theme)) {}

  std::shared_ptr<const Cursor> currentCursor() override { return pointer_->cursor(); }

  std::shared_ptr<const Cursor> standardCursor(StandardCursor which) override {
    auto found = standard_.find(which);
    if (found == standard_.end()) {
      const std::optional<CursorPicture>& picture = theme_.picture(which, theme_.size());
      std::shared_ptr<const Cursor> cursor;
      if (picture) {
        cursor = std::make_shared<Cursor>(
            toCursor(std::string(themeNames(which).front()), *picture, kThemePixelsPerPoint));
      }
      found = standard_.emplace(which, std::move(cursor)).first;
    }
    return found->second;
  }

  platform::Point pointerLocation() override {
    return pointer_->latestUpwards().value_or(platform::Point{});
  }

 private:
  // A theme's nominal size is meant at scale 1.
  static constexpr double kThemePixelsPerPoint = 1;

  std::shared_ptr<const StreamPointer> pointer_;
  CursorTheme theme_;
  std::map<StandardCursor, std::shared_ptr<const Cursor>> standard_;
};

}  // namespace

std::unique_ptr<platform::Cursors> makeWaylandCursors(std::shared_ptr<const StreamPointer> pointer,
                                                      CursorTheme theme) {
  return std::make_unique<WaylandCursors>(std::move(pointer), std::move(theme));
}

}  // namespace qc::linux_desktop
