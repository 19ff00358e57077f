#include "output/records.h"

#include <chrono>
#include <cmath>

#include "output/standard_streams.h"

namespace qc::output {
namespace {

bool allNumbersFinite(const Record& value) {
  if (value.is_number_float()) return std::isfinite(value.get<double>());
  if (value.is_structured()) {
    for (const auto& member : value) {
      if (!allNumbersFinite(member)) return false;
    }
  }
  return true;
}

}  // namespace

std::optional<std::string> serialize(const Record& record, std::string& error) {
  if (!allNumbersFinite(record)) {
    error = "Invalid number value (infinite or not a number) in JSON write";
    return std::nullopt;
  }
  try {
    return record.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception& e) {
    error = e.what();
    return std::nullopt;
  }
}

void printJSON(const Record& record) {
  std::string error;
  if (auto text = serialize(record, error)) writeOutputLine(std::move(*text));
}

void emitBoundsEvent(double x, double y, double width, double height, double scaleFactor) {
  Record record;
  record["type"] = "bounds";
  record["x"] = x;
  record["y"] = y;
  record["width"] = width;
  record["height"] = height;
  record["scaleFactor"] = scaleFactor;
  std::string error;
  if (auto text = serialize(record, error)) {
    writeOutputLine(std::move(*text));
  } else {
    log(LogSource::captureEngine, "failed to encode bounds event: %s\n", error.c_str());
  }
}

int64_t timestampFromSeconds(double secondsSince1970) {
  return std::llround(secondsSince1970 * 1000.0);
}

int64_t currentTimestamp() {
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  return timestampFromSeconds(std::chrono::duration<double>(sinceEpoch).count());
}

}  // namespace qc::output
