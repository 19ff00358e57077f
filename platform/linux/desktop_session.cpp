#include "platform/linux/desktop_session.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cstdlib>
#include <cstring>

#include "platform/linux/owned_fd.h"

namespace qc::linux_desktop {
namespace {

std::optional<std::string> environmentValue(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

// libwayland's rule: an absolute name is the socket, else it lies in
// XDG_RUNTIME_DIR.
bool canConnect(const std::string& display) {
  std::string path = display;
  if (path.front() != '/') {
    const auto runtimeDir = environmentValue("XDG_RUNTIME_DIR");
    if (!runtimeDir) return false;
    path = *runtimeDir + "/" + display;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const OwnedFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  return socket.valid() &&
         ::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

}  // namespace

DesktopBackend chooseDesktopBackend(const SessionEnvironment& session) {
  if (session.waylandDisplay && session.waylandDisplayReachable) return DesktopBackend::wayland;
  if (session.sessionType == "wayland") return DesktopBackend::wayland;
  return DesktopBackend::x11;
}

SessionEnvironment currentSessionEnvironment() {
  SessionEnvironment session;
  session.waylandDisplay = environmentValue("WAYLAND_DISPLAY");
  session.waylandDisplayReachable = session.waylandDisplay && canConnect(*session.waylandDisplay);
  session.sessionType = environmentValue("XDG_SESSION_TYPE");
  return session;
}

}  // namespace qc::linux_desktop
