#pragma once

#include <cstdio>
#include <functional>
#include <string_view>

namespace qc {

enum class ControlCommand { none, pause, resume };

// The command of one piece of a control line: its text, trimmed of Unicode
// white space and line breaks, compared exactly. Bytes that are not UTF-8 are
// no command.
ControlCommand controlCommandOf(std::string_view piece);

// Reads input until it ends or fails, in pieces of at most 255 bytes (a
// longer line arrives as several pieces), and hands every piece that is a
// command to onCommand, in order.
void readControlLines(std::FILE* input, const std::function<void(ControlCommand)>& onCommand);

}  // namespace qc
