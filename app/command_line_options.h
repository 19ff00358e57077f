#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qc {

// The values read from the command line; filled once, never changed after.
struct CommandLineOptions {
  int64_t displayIndex = 0;
  std::optional<uint32_t> displayId;
  std::optional<uint32_t> windowId;
  std::optional<std::string> excludeWindowTitle;
  std::optional<std::string> outputPath;
  int64_t fps = 60;
  bool listWindows = false;
  bool checkScreenAccess = false;
  bool requestScreenAccess = false;
  bool version = false;
};

enum class Mode {
  checkScreenAccess,
  requestScreenAccess,
  listWindows,
  record,
  version,
  outputRequired
};

// Scans every argument after the program name. Unknown arguments, and a
// value-taking option without a value, are skipped silently.
CommandLineOptions parseCommandLine(int argc, const char* const* argv);

// The first mode that applies, by precedence: check, request, list, record,
// version. --version comes last so that it changes no other mode's choice.
Mode selectMode(const CommandLineOptions& options);

}  // namespace qc
