#pragma once

#include <optional>
#include <string>

namespace qc::linux_desktop {

// The keymap the compositor gives its clients' keyboards (XKB text), as the
// user configured it; none when the session has no keyboard or no Wayland
// display answers.
std::optional<std::string> readSeatKeymap();

}  // namespace qc::linux_desktop
