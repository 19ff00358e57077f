#pragma once

#include <optional>

#include "platform/cursors.h"
#include "platform/linux/cursors/cursor_picture.h"
#include "platform/linux/cursors/cursor_theme.h"

namespace qc::linux_desktop {

// How far apart two pictures look, from 0 (the same) to 1, the second scaled
// to the first's size; none when their shapes or hot spots are too far apart
// to be one cursor drawn at two sizes.
std::optional<double> pictureDistance(const CursorPicture& picture, const CursorPicture& standard);

// The standard cursor whose picture in the theme this picture shows, drawn
// at any size the theme has or scaled, with a hot spot near the theme's; none
// for a picture of no standard cursor.
std::optional<platform::StandardCursor> recognizeStandardCursor(const CursorPicture& picture,
                                                                CursorTheme& theme);

}  // namespace qc::linux_desktop
