#pragma once

#include <cstdint>
#include <string>

#include "platform/result.h"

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
    displayUnusable,  // the display cannot be opened; detail says why and what to do, as a sentence
    inputUnobservable,  // the display server offers no way to observe input; detail says which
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

// A permission's answer: granted, or what the user can do about it.
using Access = Result<void, PermissionAdvice>;

// The desktop's answers about screen capture and input monitoring. Called on
// the main thread only.
class Permissions {
 public:
  virtual ~Permissions() = default;
  // The grant the screen-access calls that follow are about; a desktop
  // without grants of single windows covers a window with the screen's.
  virtual void scopeScreenAccess(ScreenAccessScope) {}
  // Whether the process may capture the screen now; asks nobody.
  virtual Access screenAccess() = 0;
  // Asks the user for screen capture where the desktop can ask; whether the
  // desktop granted it.
  virtual Access requestScreenAccess() = 0;
  // Whether the process may observe the session's input.
  virtual Access inputAccess() = 0;
};

}  // namespace qc::platform
