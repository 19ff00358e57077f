#include "platform/linux/x11/x11_cursors.h"

#include <X11/Xcursor/Xcursor.h>
#include <X11/extensions/Xfixes.h>

#include <cstring>
#include <map>
#include <string>

#include "platform/linux/x11/cursor_names.h"
#include "platform/linux/x11/display_scale.h"
#include "platform/linux/x11/point_space.h"
#include "platform/linux/x11/x11_connection.h"
#include "platform/linux/x11/x11_pointer.h"

namespace qc::linux_desktop {
namespace {

using platform::Cursor;
using platform::CursorImage;
using platform::StandardCursor;

void appendWord(std::vector<uint8_t>& bytes, uint32_t word) {
  uint8_t little[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                       static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
  bytes.insert(bytes.end(), little, little + 4);
}

// The image's size in pixels then its ARGB pixels: equal bytes for equal images.
template <typename Pixel>
CursorImage makeImage(unsigned width, unsigned height, const Pixel* pixels, double pixelsPerPoint) {
  CursorImage image;
  image.size = {width / pixelsPerPoint, height / pixelsPerPoint};
  std::vector<uint8_t> bytes;
  bytes.reserve(8 + size_t{width} * height * 4);
  appendWord(bytes, width);
  appendWord(bytes, height);
  for (size_t i = 0; i < size_t{width} * height; ++i) {
    appendWord(bytes, static_cast<uint32_t>(pixels[i]));
  }
  image.encoding = std::move(bytes);
  return image;
}

struct XFreeDeleter {
  void operator()(void* data) const { XFree(data); }
};

struct XcursorImageDeleter {
  void operator()(XcursorImage* image) const { XcursorImageDestroy(image); }
};

class X11Cursors : public platform::Cursors {
 public:
  std::shared_ptr<const Cursor> currentSystemCursor() override {
    if (!connect() || !hasXFixes_) return nullptr;
    std::unique_ptr<XFixesCursorImage, XFreeDeleter> shown(XFixesGetCursorImage(display_.get()));
    if (!shown) return nullptr;
    // The same serial is the same cursor; animated cursors change it at every frame.
    if (current_ && shown->cursor_serial == currentSerial_) return current_;
    auto cursor = std::make_shared<Cursor>();
    if (shown->name) cursor->name = canonicalCursorName(shown->name);
    cursor->image = makeImage(shown->width, shown->height, shown->pixels, pixelsPerPoint_);
    cursor->hotSpot = {shown->xhot / pixelsPerPoint_, shown->yhot / pixelsPerPoint_};
    currentSerial_ = shown->cursor_serial;
    current_ = std::move(cursor);
    return current_;
  }

  std::shared_ptr<const Cursor> standardCursor(StandardCursor which) override {
    if (!connect()) return nullptr;
    const char* theme = XcursorGetTheme(display_.get());
    const int size = XcursorGetDefaultSize(display_.get());
    const std::string themeKey = std::string(theme ? theme : "") + "/" + std::to_string(size);
    if (themeKey != loadedTheme_) {
      standard_.clear();
      loadedTheme_ = themeKey;
    }
    auto found = standard_.find(which);
    if (found == standard_.end()) found = standard_.emplace(which, load(which, theme, size)).first;
    return found->second;
  }

  platform::Point mouseLocation() override {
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

  std::shared_ptr<const Cursor> load(StandardCursor which, const char* theme, int size) {
    for (std::string_view name : themeNames(which)) {
      std::unique_ptr<XcursorImage, XcursorImageDeleter> image(
          XcursorLibraryLoadImage(std::string(name).c_str(), theme, size));
      if (!image) continue;
      auto cursor = std::make_shared<Cursor>();
      cursor->name = std::string(themeNames(which).front());
      cursor->image = makeImage(image->width, image->height, image->pixels, pixelsPerPoint_);
      cursor->hotSpot = {image->xhot / pixelsPerPoint_, image->yhot / pixelsPerPoint_};
      return cursor;
    }
    return nullptr;
  }

  bool triedToConnect_ = false;
  X11Connection display_;
  double pixelsPerPoint_ = 1;
  bool hasXFixes_ = false;
  unsigned long currentSerial_ = 0;
  std::shared_ptr<const Cursor> current_;
  std::string loadedTheme_;
  std::map<StandardCursor, std::shared_ptr<const Cursor>> standard_;
};

}  // namespace

std::unique_ptr<platform::Cursors> makeX11Cursors() {
  return std::make_unique<X11Cursors>();
}

}  // namespace qc::linux_desktop
