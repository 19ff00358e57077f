#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "platform/cursors.h"

namespace qc {

// Whether the current cursor has the candidate's shape: the same shape name,
// or the same picture with the same hot spot. Nothing depends on which objects
// hold them.
bool cursorMatches(const platform::Cursor& current,
                   const std::shared_ptr<const platform::Cursor>& candidate);

// "text" or "pointer" for a cursor whose image size and hot spot are those of
// the usual I-beam or pointing hand; none otherwise.
std::optional<std::string_view> fallbackCursorTypeByMetrics(const platform::Cursor& cursor);

// The type of the first standard cursor that matches, else the fallback's
// answer, else "default".
std::string_view classifyCursor(platform::Cursors& cursors, const platform::Cursor& current);

}  // namespace qc
