#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qc {

// What one recording captures and where it goes, as the command line gave it;
// never validated here and never changed after the engine is made.
struct EngineOptions {
  int64_t displayIndex = 0;           // position in the display list
  std::optional<uint32_t> displayId;  // wins over displayIndex when a display has it
  std::optional<uint32_t> windowId;   // records this window; wins over the display options
  std::optional<std::string> excludeWindowTitle;  // left out of a display capture
  std::string outputPath;
  int64_t fps = 60;
};

}  // namespace qc
