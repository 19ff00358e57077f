#include "app/control_lines.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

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

void readControlLines(int fd, int wakeFd, const std::function<void(ControlCommand)>& onCommand) {
  ControlLinePieces pieces;
  const auto handle = [&onCommand](std::string_view piece) {
    const ControlCommand command = controlCommandOf(piece);
    if (command != ControlCommand::none) onCommand(command);
  };
  for (;;) {
    pollfd watched[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    if (::poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (watched[1].revents != 0) return;
    char buffer[4096];
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    pieces.append(std::string_view(buffer, static_cast<size_t>(count)), handle);
  }
  pieces.finish(handle);
}

}  // namespace qc
