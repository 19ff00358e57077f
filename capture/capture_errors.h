#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/error.h"

namespace qc {

// Errors the engine's start makes itself, domain "QuilloryCapture".
inline constexpr const char* kCaptureErrorDomain = "QuilloryCapture";

platform::Error displayIndexOutOfRangeError(int64_t displayIndex, size_t displayCount);  // 1
platform::Error cannotAddVideoInputError();                                              // 2
platform::Error windowNotFoundError(uint32_t windowId);                                  // 3
platform::Error windowHasNoBoundsError(uint32_t windowId);                               // 4
platform::Error cannotAddAudioInputError();                                              // 5
// A stop came before the content query answered: the start made nothing.
platform::Error stoppedBeforeStartError();  // 6

}  // namespace qc
