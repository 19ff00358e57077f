#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/result.h"

namespace qc::platform {

struct DisplayInfo {
  uint32_t id = 0;
  long width = 0;  // points
  long height = 0;
};

struct WindowInfo {
  uint32_t id = 0;
  std::optional<std::string> title;
};

struct RecordableContent {
  std::vector<DisplayInfo> displays;
  std::vector<WindowInfo> windows;  // on-screen windows, desktop windows included
};

// Asynchronous query of what can be captured. The completion is called once,
// on a thread of the provider's choosing, with the content or why there is
// none.
class RecordableContentQuery {
 public:
  virtual ~RecordableContentQuery() = default;
  using Completion = std::function<void(Result<RecordableContent> content)>;
  virtual void findRecordableContent(Completion completion) = 0;
};

}  // namespace qc::platform
