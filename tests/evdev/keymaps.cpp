#include "keymaps.h"

#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <memory>

namespace qc::test {

std::string usKeymap(const std::string& options) {
  std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(
      xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES), &xkb_context_unref);
  const xkb_rule_names names{"evdev", "pc105", "us", "", options.c_str()};
  std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
      xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS),
      &xkb_keymap_unref);
  if (!keymap) return "";
  std::unique_ptr<char, decltype(&std::free)> text(
      xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1), &std::free);
  return text ? text.get() : "";
}

}  // namespace qc::test
