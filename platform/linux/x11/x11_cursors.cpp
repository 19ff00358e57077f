#include "platform/linux/x11/x11_cursors.h"

#include <X11/Xcursor/Xcursor.h>
#include <X11/extensions/Xfixes.h>

#include <map>
#include <optional>
#include <string>

#include "platform/linux/cursors/cursor_theme.h"
#include "platform/linux/x11/cursor_names.h"
#include "platform/linux/x11/display_scale.h"
#include "platform/linux/x11/point_space.h"
#include "platform/linux/x11/x11_connection.h"
#include "platform/linux/x11/x11_pointer.h"

namespace qc::linux_desktop {
namespace {

using platform::Cursor;
using platform::StandardCursor;

struct XFreeDeleter {
  void operator()(void* data) const { XFree(data); }
};

class X11Cursors : public platform::Cursors {
 public:
  std::shared_ptr<const Cursor> currentCursor() override {
    if (!connect() || !hasXFixes_) return nullptr;
    std::unique_ptr<XFixesCursorImage, XFreeDeleter> shown(XFixesGetCursorImage(display_.get()));
    if (!shown) return nullptr;
    // The same serial is the same cursor; animated cursors change it at every frame.
    if (current_ && shown->cursor_serial == currentSerial_) return current_;
    auto cursor = std::make_shared<Cursor>();
    if (shown->name) cursor->name = canonicalCursorName(shown->name);
    cursor->image = encodeCursorImage(shown->width, shown->height, shown->pixels, pixelsPerPoint_);
    cursor->hotSpot = {shown->xhot / pixelsPerPoint_, shown->yhot / pixelsPerPoint_};
    currentSerial_ = shown->cursor_serial;
    current_ = std::move(cursor);
    return current_;
  }

  std::shared_ptr<const Cursor> standardCursor(StandardCursor which) override {
    if (!connect()) return nullptr;
    const char* theme = XcursorGetTheme(display_.get());
    const int size = XcursorGetDefaultSize(display_.get());
    if (!theme_ || theme_->name() != (theme ? theme : "") || theme_->size() != size) {
      standard_.clear();
      theme_.emplace(theme ? theme : "", size);
    }
    auto found = standard_.find(which);
    if (found == standard_.end()) found = standard_.emplace(which, load(which)).first;
    return found->second;
  }

  platform::Point pointerLocation() override {
    if (!connect()) return {};
    const PointerState pointer = queryPointer(display_.get());
    // Read afresh: monitors may be rearranged while the poll runs.
    const PointSpace space(primaryMonitor(readMonitors(display_.get())), pixelsPerPoint_);
    return space.upwardsFromPrimaryBottom(space.fromRoot(pointer.rootX, pointer.rootY));
  }

 private:
  // Connects on first use; false when no display could be reached then.
  bool connect() {
    if (!triedToConnect_) {
      triedToConnect_ = true;
      display_ = openX11Connection();
      if (!display_) return false;
      pixelsPerPoint_ = pixelsPerPoint(display_.get());
      int event = 0;
      int error = 0;
      int major = 4;
      int minor = 0;
      hasXFixes_ = XFixesQueryExtension(display_.get(), &event, &error) &&
                   XFixesQueryVersion(display_.get(), &major, &minor) && major >= 2;
    }
    // After the server went away, quietly nothing.
    return display_ && !display_.lost();
  }

  std::shared_ptr<const Cursor> load(StandardCursor which) {
    const std::optional<CursorPicture>& picture = theme_->picture(which, theme_->size());
    if (!picture) return nullptr;
    return std::make_shared<Cursor>(
        toCursor(std::string(themeNames(which).front()), *picture, pixelsPerPoint_));
  }

  bool triedToConnect_ = false;
  X11Connection display_;
  double pixelsPerPoint_ = 1;
  bool hasXFixes_ = false;
  unsigned long currentSerial_ = 0;
  std::shared_ptr<const Cursor> current_;
  std::optional<CursorTheme> theme_;  // the display's, as it was last asked
  std::map<StandardCursor, std::shared_ptr<const Cursor>> standard_;
};

}  // namespace

std::unique_ptr<platform::Cursors> makeX11Cursors() {
  return std::make_unique<X11Cursors>();
}

}  // namespace qc::linux_desktop
