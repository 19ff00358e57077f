#pragma once

#include <string>

namespace qc::linux_desktop {

// Why the X display named by $DISPLAY cannot be opened, and what to do, as
// one sentence for the user: DISPLAY unset or malformed, nothing listening
// there (unreachable), or a server that turns the connection away, for want
// of authorisation (XAUTHORITY) or for a reason of its own (refused).
std::string whyDisplayCannotBeOpened();

}  // namespace qc::linux_desktop
