#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/result.h"

namespace qc::platform {

// One entry of the window list. Every member may be missing.
struct WindowDescription {
  std::optional<uint32_t> id;
  std::optional<Rect> bounds;  // absent when missing or unreadable
  std::optional<int32_t> pid;
  std::optional<std::string> appClass;
  std::optional<std::string> name;
};

// The window server's list of windows. Thread-safe.
class WindowList {
 public:
  virtual ~WindowList() = default;
  // On-screen windows, desktop elements excluded, front to back; or why the
  // list cannot be had.
  virtual Result<std::vector<WindowDescription>> onScreenWindows() = 0;
  // The list restricted to one window: empty when it no longer exists.
  virtual Result<std::vector<WindowDescription>> findWindow(uint32_t windowId) = 0;
};

struct RunningApplication {
  std::optional<std::string> name;
  std::optional<std::string> desktopEntryId;
};

class RunningApplications {
 public:
  virtual ~RunningApplications() = default;
  // None when no application runs with this process id.
  virtual std::optional<RunningApplication> byPid(int32_t pid) = 0;
};

}  // namespace qc::platform
