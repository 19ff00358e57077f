#pragma once

#include <string_view>

namespace qc::platform {

// Names the calling thread as `top -H` and /proc/<pid>/task/*/comm show it:
// the first 15 bytes of name, the most the kernel keeps.
void nameThisThread(std::string_view name);

}  // namespace qc::platform
