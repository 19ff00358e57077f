#pragma once

#include <string>

#include "platform/error.h"

namespace qc::linux_desktop {

// Why the ScreenCast portal gave no screen, as errors carry it (Error::code),
// so each can be explained to the user in its own words.
enum class PortalFailure {
  noSessionBus = 1,  // no D-Bus session bus to reach the portal on
  noPortal,          // nothing owns org.freedesktop.portal.Desktop
  noScreenCast,      // the portal runs but offers no ScreenCast (no backend for it)
  cancelled,         // the user cancelled the selection
  refused,           // the portal or its backend refused or failed
  stopped,           // the recording stopped while the portal was being asked
};

inline constexpr const char* kPortalErrorDomain = "org.freedesktop.portal.ScreenCast";

inline platform::Error portalError(PortalFailure failure, std::string description) {
  return {kPortalErrorDomain, long(failure), std::move(description)};
}

}  // namespace qc::linux_desktop
