#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace qc {

enum class ControlCommand { none, pause, resume };

// The command of one piece of a control line: its text, trimmed of Unicode
// white space and line breaks, compared exactly. Bytes that are not UTF-8 are
// no command; a piece ends at its first NUL byte.
ControlCommand controlCommandOf(std::string_view piece);

// Cuts input into the pieces a 256-byte line buffer reads: up to and including
// a newline, at most 255 bytes, and at the end whatever is left.
class ControlLinePieces {
 public:
  using OnPiece = std::function<void(std::string_view)>;
  void append(std::string_view bytes, const OnPiece& onPiece);
  void finish(const OnPiece& onPiece);

 private:
  std::string pending_;
};

}  // namespace qc
