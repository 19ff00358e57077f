#include "app/control_lines.h"

#include <cstring>

#include "app/utf8_text.h"
#include "platform/utf8.h"

namespace qc {

ControlCommand controlCommandOf(std::string_view piece) {
  const auto text = platform::decodeUtf8(piece);
  if (!text) return ControlCommand::none;
  const std::u32string word = trimWhitespaceAndNewlines(*text);
  if (word == U"pause") return ControlCommand::pause;
  if (word == U"resume") return ControlCommand::resume;
  return ControlCommand::none;
}

void readControlLines(std::FILE* input, const std::function<void(ControlCommand)>& onCommand) {
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, input)) {
    // Read as a C string: a piece ends at its first NUL byte.
    const ControlCommand command = controlCommandOf(std::string_view(buffer, std::strlen(buffer)));
    if (command != ControlCommand::none) onCommand(command);
  }
}

}  // namespace qc
