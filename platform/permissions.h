#pragma once

#include <cstdint>
#include <string>

namespace qc::platform {

// What the user can do, on this desktop, about a permission that is not
// granted.
struct PermissionAdvice {
  enum class Kind {
    systemSettings,        // allow the program in the system's privacy settings
    selectionCancelled,    // the desktop asked and the user cancelled its dialog
    refused,               // the desktop's portal refused; detail says how
    noPortal,              // no desktop portal answers on the session bus; detail says why
    portalServiceMissing,  // the portal lacks the service that detail names
    inputDevices,  // input is read from devices this user may not read; detail says how to grant it
  };
  Kind kind = Kind::systemSettings;
  std::string detail;
};

// What a screen-capture grant covers: any screen (and so its windows), or
// the one window the user picks in the desktop's own dialog, where the
// desktop grants windows on their own.
enum class ScreenAccessScope { screen, pickedWindow };
// The window id that asks for the window the user picks, on such a desktop.
inline constexpr uint32_t kPickedWindowId = 0;

// The operating system's answers about screen capture and input monitoring.
// Called on the main thread only.
class Permissions {
 public:
  virtual ~Permissions() = default;
  // The grant the screen-capture calls that follow are about; a desktop
  // without grants of single windows covers a window with the screen's.
  virtual void scopeScreenAccess(ScreenAccessScope) {}
  // True when the process may capture the screen now; asks nobody.
  virtual bool preflightScreenCapture() = 0;
  // Asks the system to request screen capture from the user (where it can);
  // true when the process may capture the screen.
  virtual bool requestScreenCapture() = 0;
  // True when the process may observe input events system-wide.
  virtual bool isAccessibilityTrusted() = 0;
  // Why screen capture is not permitted, after a preflight or request that
  // answered false.
  virtual PermissionAdvice screenCaptureAdvice() = 0;
  // Why input may not be observed, after isAccessibilityTrusted answered false.
  virtual PermissionAdvice accessibilityAdvice() = 0;
};

// The process's shared connection to the desktop session. Creating it twice is
// harmless; the result is not kept by callers.
class Application {
 public:
  virtual ~Application() = default;
  virtual void sharedApplication() = 0;
  // Which desktop backend serves the process, and on what session, for the
  // recording's start log; empty when there is nothing to say.
  virtual std::string sessionDescription() = 0;
};

}  // namespace qc::platform
