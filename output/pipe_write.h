#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace qc::output {

// Writes as much of the line to fd as goes in without waiting for the reader:
// the number of bytes taken (0 when the caller must queue the line), or
// nothing when the write failed. An empty pipe takes a line of at most
// PIPE_BUF bytes whole; a stream socket (the socket pair a Node.js parent
// gives) takes what fits; anything else takes nothing.
std::optional<size_t> writeWithoutWaiting(int fd, std::string_view line);

// Writes all of text to fd, waiting as long as that takes; false on failure.
bool writeAll(int fd, std::string_view text);

}  // namespace qc::output
