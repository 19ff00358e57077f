#include "platform/linux/x11/cursor_names.h"

#include <map>

namespace qc::linux_desktop {
namespace {

using platform::StandardCursor;

// Free-desktop names first, then the legacy and hashed names that themes link to them.
const std::map<StandardCursor, std::vector<std::string_view>>& allThemeNames() {
  static const std::map<StandardCursor, std::vector<std::string_view>> names = {
      {StandardCursor::arrow, {"default", "left_ptr", "arrow", "top_left_arrow"}},
      {StandardCursor::text, {"text", "xterm", "ibeam"}},
      {StandardCursor::verticalText, {"vertical-text"}},
      {StandardCursor::pointer,
       {"pointer", "hand2", "hand", "pointing_hand", "e29285e634086352946a0e7090d73106",
        "9d800788f1b08800ae810202380a0822"}},
      {StandardCursor::alias,
       {"alias", "dnd-link", "link", "3085a0e285430894940527032f8b26df",
        "640fb0e74195791501fd1ed57b41487f"}},
      {StandardCursor::copy,
       {"copy", "dnd-copy", "1081e37283d90000800003c07f3ef6bf",
        "6407b0e94181790501fd1e167b474872"}},
      {StandardCursor::crosshair, {"crosshair", "cross", "tcross"}},
      {StandardCursor::grab, {"grab", "openhand", "hand1"}},
      {StandardCursor::grabbing, {"grabbing", "closedhand"}},
      {StandardCursor::wResize, {"w-resize", "left_side"}},
      {StandardCursor::eResize, {"e-resize", "right_side"}},
      {StandardCursor::nResize, {"n-resize", "top_side"}},
      {StandardCursor::sResize, {"s-resize", "bottom_side"}},
      {StandardCursor::ewResize,
       {"ew-resize", "sb_h_double_arrow", "h_double_arrow", "028006030e0e7ebffc7f7070c0600140",
        "14fef782d02440884392942c11205230"}},
      {StandardCursor::nsResize,
       {"ns-resize", "sb_v_double_arrow", "v_double_arrow", "00008160000006810000408080010102",
        "2870a09082c103050810ffdffffe0204"}},
  };
  return names;
}

}  // namespace

const std::vector<std::string_view>& themeNames(StandardCursor which) {
  return allThemeNames().at(which);
}

std::string canonicalCursorName(std::string_view name) {
  for (const auto& [which, names] : allThemeNames()) {
    for (std::string_view known : names) {
      if (known == name) return std::string(names.front());
    }
  }
  return std::string(name);
}

}  // namespace qc::linux_desktop
