#pragma once

#include <optional>
#include <string_view>

#include "platform/input_events.h"

namespace qc {

// "keydown" or "keyup" for a key press or release; none when it gives no
// record. A modifier key reports its modifier's state after the event, once
// per change; Fn reports nothing.
std::optional<std::string_view> keyRecordType(const platform::InputEvent& event);

// Writes one key record of that type. The label of a plain typing key is never
// written, so the stream shows that something was typed, not what.
void emitKeyEvent(std::string_view type, const platform::InputEvent& event);

}  // namespace qc
