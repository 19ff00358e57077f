#include "app/control_lines.h"

#include "app/utf8_text.h"
#include "platform/utf8.h"

namespace qc {
namespace {

constexpr size_t kPieceBytes = 255;  // a 256-byte buffer with its terminating NUL

}  // namespace

ControlCommand controlCommandOf(std::string_view piece) {
  piece = piece.substr(0, piece.find('\0'));
  const auto text = platform::decodeUtf8(piece);
  if (!text) return ControlCommand::none;
  const std::u32string word = trimWhitespaceAndNewlines(*text);
  if (word == U"pause") return ControlCommand::pause;
  if (word == U"resume") return ControlCommand::resume;
  return ControlCommand::none;
}

void ControlLinePieces::append(std::string_view bytes, const OnPiece& onPiece) {
  pending_.append(bytes);
  size_t start = 0;
  for (;;) {
    const std::string_view rest = std::string_view(pending_).substr(start);
    const size_t newline = rest.substr(0, kPieceBytes).find('\n');
    size_t length = 0;
    if (newline != std::string_view::npos) {
      length = newline + 1;
    } else if (rest.size() >= kPieceBytes) {
      length = kPieceBytes;
    } else {
      break;
    }
    onPiece(rest.substr(0, length));
    start += length;
  }
  pending_.erase(0, start);
}

void ControlLinePieces::finish(const OnPiece& onPiece) {
  if (!pending_.empty()) onPiece(pending_);
  pending_.clear();
}

}  // namespace qc
