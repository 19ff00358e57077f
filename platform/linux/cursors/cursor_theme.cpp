#include "platform/linux/cursors/cursor_theme.h"

#include <X11/Xcursor/Xcursor.h>

#include <cstdlib>
#include <memory>

#include "platform/linux/x11/cursor_names.h"

namespace qc::linux_desktop {
namespace {

// libXcursor's own default when neither the environment nor a display says.
constexpr int kDefaultSize = 24;

struct XcursorImageDeleter {
  void operator()(XcursorImage* image) const { XcursorImageDestroy(image); }
};

std::optional<CursorPicture> load(platform::StandardCursor which, const std::string& theme,
                                  int size) {
  for (std::string_view name : themeNames(which)) {
    std::unique_ptr<XcursorImage, XcursorImageDeleter> image(XcursorLibraryLoadImage(
        std::string(name).c_str(), theme.empty() ? nullptr : theme.c_str(), size));
    if (!image) continue;
    CursorPicture picture;
    picture.width = static_cast<int>(image->width);
    picture.height = static_cast<int>(image->height);
    picture.hotX = static_cast<int>(image->xhot);
    picture.hotY = static_cast<int>(image->yhot);
    picture.argb.assign(image->pixels, image->pixels + size_t{image->width} * image->height);
    return picture;
  }
  return std::nullopt;
}

}  // namespace

CursorTheme::CursorTheme(std::string name, int size) : name_(std::move(name)), size_(size) {}

CursorTheme CursorTheme::fromEnvironment() {
  const char* theme = std::getenv("XCURSOR_THEME");
  const char* size = std::getenv("XCURSOR_SIZE");
  const int parsed = size ? std::atoi(size) : 0;
  return CursorTheme(theme ? theme : "", parsed > 0 ? parsed : kDefaultSize);
}

const std::optional<CursorPicture>& CursorTheme::picture(platform::StandardCursor which,
                                                         int nominalSize) {
  const auto key = std::make_pair(which, nominalSize);
  auto found = loaded_.find(key);
  if (found == loaded_.end()) found = loaded_.emplace(key, load(which, name_, nominalSize)).first;
  return found->second;
}

}  // namespace qc::linux_desktop
