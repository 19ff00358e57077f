#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace qc::output {

// One record of the standard-output stream. Members keep their insertion
// order, so "type" comes first.
using Record = nlohmann::ordered_json;

// The compact one-line text of a record, or none when it cannot be serialized
// (invalid UTF-8, a non-finite number); then error says why.
std::optional<std::string> serialize(const Record& record, std::string& error);

// Writes the record as one flushed line on standard output. A record that
// cannot be serialized is dropped without a word.
void printJSON(const Record& record);

// Writes one "bounds" record; a failure to serialize it is reported on
// standard error.
void emitBoundsEvent(double x, double y, double width, double height, double scaleFactor);

// Milliseconds since 1970 for a wall-clock time in seconds, halves away from zero.
int64_t timestampFromSeconds(double secondsSince1970);
// The time stamp of a record built now.
int64_t currentTimestamp();

}  // namespace qc::output
