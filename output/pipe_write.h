#pragma once

#include <optional>
#include <string_view>

namespace qc::output {

// Writes the line to fd at once when fd is an empty pipe, which a write of at
// most PIPE_BUF bytes then cannot block on: true when written, false when the
// write failed. Nothing (nullopt) when fd is not a pipe, the line is longer,
// or the pipe holds lines not yet read, so that the caller can queue the line
// instead of waiting for a reader.
std::optional<bool> writeIfPipeIsEmpty(int fd, std::string_view line);

// Writes all of text to fd, waiting as long as that takes; false on failure.
bool writeAll(int fd, std::string_view text);

}  // namespace qc::output
