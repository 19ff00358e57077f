#pragma once

#include <cstdint>
#include <string_view>

#include "platform/event_tap.h"

namespace qc {

// The key position code of a keyboard event: the low 16 bits of its field.
uint16_t keyCodeOf(const platform::TapEvent& event);

// Writes one key record ("keydown" or "keyup"). The label of a plain typing
// key is never written, so the stream shows that something was typed, not what.
void emitKeyEvent(std::string_view type, const platform::TapEvent& event);

}  // namespace qc
