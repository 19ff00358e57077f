#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/cursors.h"
#include "platform/linux/cursors/cursor_picture.h"

namespace qc::linux_desktop {

// The standard cursors' pictures in a cursor theme, read from the theme's
// files by libXcursor, which needs no display for it. Loaded on first use and
// kept. One thread at a time.
class CursorTheme {
 public:
  // name: the theme (empty: the default one); size: its nominal size.
  CursorTheme(std::string name, int size);
  // The user's theme: XCURSOR_THEME and XCURSOR_SIZE, else the default
  // theme at 24.
  static CursorTheme fromEnvironment();

  const std::string& name() const { return name_; }
  int size() const { return size_; }
  // The picture under the first of the standard cursor's names the theme
  // has, at the nominal size the theme has nearest to nominalSize; none
  // when the theme has none of its names.
  const std::optional<CursorPicture>& picture(platform::StandardCursor which, int nominalSize);

 private:
  std::string name_;
  int size_;
  std::map<std::pair<platform::StandardCursor, int>, std::optional<CursorPicture>> loaded_;
};

}  // namespace qc::linux_desktop
