#pragma once

#include <map>
#include <optional>
#include <string_view>

#include "platform/input_events.h"

namespace qc::linux_desktop {

// Which recorded modifier each key acts as, by its evdev code: as the
// session's keymap says where it is known (with caps:ctrl_modifier the Caps
// Lock key is a Control key), else as in the usual layouts.
class ModifierRoles {
 public:
  // The usual layouts' roles.
  ModifierRoles();
  // The roles an XKB keymap (text format v1) gives; none when it cannot be read.
  static std::optional<ModifierRoles> fromKeymap(std::string_view keymap);

  std::optional<platform::Modifier> roleOf(unsigned code) const;

 private:
  std::map<unsigned, platform::Modifier> roles_;
};

}  // namespace qc::linux_desktop
