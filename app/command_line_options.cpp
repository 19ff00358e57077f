#include "app/command_line_options.h"

#include <cstdlib>
#include <string_view>

#include "platform/utf8.h"

namespace qc {
namespace {

// strtoul's unsigned wrap-around (so "-1" is all ones), kept to the low 32 bits.
uint32_t readIdentifier(const char* text) {
  return static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
}

// Text values are absent when their bytes are not UTF-8.
std::optional<std::string> readText(const char* text) {
  if (!platform::isValidUtf8(text)) return std::nullopt;
  return std::string(text);
}

}  // namespace

CommandLineOptions parseCommandLine(int argc, const char* const* argv) {
  CommandLineOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--list-windows") {
      options.listWindows = true;
      continue;
    }
    if (argument == "--check-screen-access") {
      options.checkScreenAccess = true;
      continue;
    }
    if (argument == "--request-screen-access") {
      options.requestScreenAccess = true;
      continue;
    }
    if (argument == "--version") {
      options.version = true;
      continue;
    }
    const bool takesValue = argument == "--display" || argument == "--display-id" ||
                            argument == "--window-id" || argument == "--exclude-window-title" ||
                            argument == "--output" || argument == "--fps";
    if (!takesValue || i + 1 >= argc) continue;
    const char* value = argv[++i];
    if (argument == "--display") {
      options.displayIndex = std::atol(value);
    } else if (argument == "--display-id") {
      options.displayId = readIdentifier(value);
    } else if (argument == "--window-id") {
      options.windowId = readIdentifier(value);
    } else if (argument == "--exclude-window-title") {
      options.excludeWindowTitle = readText(value);
    } else if (argument == "--output") {
      // A Linux path is bytes in no particular encoding; no record carries it.
      options.outputPath = std::string(value);
    } else {
      options.fps = std::atol(value);
    }
  }
  return options;
}

Mode selectMode(const CommandLineOptions& options) {
  if (options.checkScreenAccess) return Mode::checkScreenAccess;
  if (options.requestScreenAccess) return Mode::requestScreenAccess;
  if (options.listWindows) return Mode::listWindows;
  if (options.outputPath) return Mode::record;
  if (options.version) return Mode::version;
  return Mode::outputRequired;
}

}  // namespace qc
