#pragma once

namespace qc::platform {

// The operating system's answers about screen capture and input monitoring.
// Called on the main thread only.
class Permissions {
 public:
  virtual ~Permissions() = default;
  // True when the process may capture the screen now; asks nobody.
  virtual bool preflightScreenCapture() = 0;
  // Asks the system to request screen capture from the user (where it can);
  // true when the process may capture the screen.
  virtual bool requestScreenCapture() = 0;
  // True when the process may observe input events system-wide.
  virtual bool isAccessibilityTrusted() = 0;
};

// The process's shared connection to the desktop session. Creating it twice is
// harmless; the result is not kept by callers.
class Application {
 public:
  virtual ~Application() = default;
  virtual void sharedApplication() = 0;
};

}  // namespace qc::platform
