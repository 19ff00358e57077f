#pragma once

#include <optional>
#include <string>

namespace qc::linux_desktop {

enum class DesktopBackend { x11, wayland };

// What the environment says about the session the program runs in.
struct SessionEnvironment {
  std::optional<std::string> waylandDisplay;  // WAYLAND_DISPLAY
  bool waylandDisplayReachable = false;       // its socket accepts a connection
  std::optional<std::string> sessionType;     // XDG_SESSION_TYPE
};

// A Wayland session uses the Wayland backend even when XWayland's DISPLAY is
// set too: XWayland's root window shows only X11 clients.
DesktopBackend chooseDesktopBackend(const SessionEnvironment& session);

// Reads the process's environment and tries the Wayland socket.
SessionEnvironment currentSessionEnvironment();

}  // namespace qc::linux_desktop
