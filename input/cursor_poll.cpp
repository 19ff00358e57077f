#include "input/cursor_poll.h"

#include "input/cursor_classification.h"
#include "input/pointer_records.h"

namespace qc {

void CursorPoll::poll() {
  const auto current = cursors_.currentCursor();
  if (!current) return;
  const std::string_view type = classifyCursor(cursors_, *current);
  if (type == cursorType_) return;
  cursorType_ = type;
  // The pointer location, unlike tap locations, is measured up from the bottom.
  const platform::Point location = cursors_.pointerLocation();
  emitEvent("move", std::nullopt, std::nullopt, std::nullopt, cursorType_, location.x, location.y);
}

}  // namespace qc
