#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/linux/x11/guarded_x11_connection.h"
#include "platform/linux/x11/x11_client_windows.h"
#include "platform/linux/x11/x11_properties.h"
#include "platform/linux/x11/x11_running_applications.h"
#include "platform/utf8.h"

namespace qc::linux_desktop {
namespace {

bool processRuns(int32_t pid) {
  return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

// The kernel cuts the name at 15 bytes, possibly inside a character.
std::optional<std::string> commandName(int32_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  if (!std::getline(comm, name)) return std::nullopt;
  name = platform::repairedUtf8(name);
  if (name.empty()) return std::nullopt;
  return name;
}

std::vector<std::filesystem::path> applicationDirectories() {
  std::vector<std::filesystem::path> result;
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (dataHome && *dataHome) {
    result.emplace_back(dataHome);
  } else if (home && *home) {
    result.push_back(std::filesystem::path(home) / ".local/share");
  }
  const char* dataDirs = std::getenv("XDG_DATA_DIRS");
  std::istringstream dirs(dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (!dir.empty()) result.emplace_back(dir);
  }
  for (auto& dir : result) dir /= "applications";
  return result;
}

std::string lowercase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The desktop entry id named after the window's class or instance, when installed.
std::optional<std::string> desktopEntryId(const std::vector<std::string>& names) {
  std::error_code ignored;
  for (const auto& dir : applicationDirectories()) {
    for (const std::string& name : names) {
      for (const std::string& id : {name, lowercase(name)}) {
        if (std::filesystem::is_regular_file(dir / (id + ".desktop"), ignored)) return id;
      }
    }
  }
  return std::nullopt;
}

class X11RunningApplications : public platform::RunningApplications {
 public:
  std::optional<platform::RunningApplication> byPid(int32_t pid) override {
    if (!processRuns(pid)) return std::nullopt;
    std::vector<std::string> names;
    connection_.with([&](Display* display) {
      X11ErrorTrap trap(display);
      for (Window window : clientWindowsFrontToBack(display, {})) {
        if (readPid(display, window) != pid) continue;
        if (auto className = readClassName(display, window)) {
          names.push_back(*className);
          if (auto instance = readInstanceName(display, window)) names.push_back(*instance);
          return;
        }
      }
    });
    platform::RunningApplication application;
    application.name = names.empty() ? commandName(pid) : names.front();
    if (names.empty() && application.name) names.push_back(*application.name);
    application.desktopEntryId = desktopEntryId(names);
    return application;
  }

 private:
  GuardedX11Connection connection_;
};

}  // namespace

std::unique_ptr<platform::RunningApplications> makeX11RunningApplications() {
  return std::make_unique<X11RunningApplications>();
}

}  // namespace qc::linux_desktop
