#pragma once

#include <cstdint>
#include <string>

#include "platform/result.h"

namespace qc::linux_desktop {

// i3-ipc message types sway answers.
enum class SwayMessage : uint32_t { kGetTree = 4 };

// Sends one message to sway's IPC socket (SWAYSOCK) on a connection of its
// own and returns the reply's payload, a JSON text.
platform::Result<std::string> swayRequest(SwayMessage type, const std::string& payload = {});

}  // namespace qc::linux_desktop
