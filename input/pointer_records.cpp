#include "input/pointer_records.h"

#include "output/records.h"

namespace qc {

void emitEvent(std::string_view type, std::optional<double> deltaX, std::optional<double> deltaY,
               std::optional<std::string_view> button, std::optional<std::string_view> cursorType,
               double x, double y) {
  output::Record record;
  record["type"] = type;
  record["x"] = x;
  record["y"] = y;
  record["timestamp"] = output::currentTimestamp();
  if (cursorType) record["cursorType"] = *cursorType;
  if (deltaX) record["deltaX"] = *deltaX;
  if (deltaY) record["deltaY"] = *deltaY;
  if (button) record["button"] = *button;
  output::printJSON(record);
}

}  // namespace qc
