#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/cursors.h"

namespace qc::linux_desktop {

// The names a cursor theme may give a standard cursor, its one canonical name first.
const std::vector<std::string_view>& themeNames(platform::StandardCursor which);

// The canonical name of a cursor name, so that every name of one shape
// ("xterm", "text") compares equal; names of other shapes are kept as they are.
std::string canonicalCursorName(std::string_view name);

}  // namespace qc::linux_desktop
