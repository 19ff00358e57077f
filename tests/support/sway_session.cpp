#include "support/sway_session.h"

#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

namespace qc::test {
namespace {

using namespace std::chrono_literals;

constexpr char kUser[] = "qc-desktop";

// The user sway runs as under root; none when the tests are not root.
std::optional<passwd> unprivilegedUser() {
  if (getuid() != 0) return std::nullopt;
  if (!getpwnam(kUser)) {
    ChildProcess useradd(
        {"useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", kUser});
    useradd.waitForExit(30s);
  }
  const passwd* user = getpwnam(kUser);
  if (!user) return std::nullopt;
  return *user;
}

// The name of the Wayland socket in the folder (wayland-N, without its lock).
std::optional<std::string> findWaylandSocket(const std::string& folder) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename();
    if (name.rfind("wayland-", 0) == 0 && entry.path().extension() != ".lock") return name;
  }
  return std::nullopt;
}

}  // namespace

SwaySession::SwaySession() {
  char pattern[] = "/tmp/qc-sway-XXXXXX";
  runtimeDir_ = mkdtemp(pattern);
  const std::string config = runtimeDir_ + "/config";
  std::ofstream(config) << "# nothing beyond sway's defaults\n";
  chmod(config.c_str(), 0644);
  std::vector<std::string> argv = {"sway", "--config", config};
  const auto user = unprivilegedUser();
  if (user) {
    if (chown(runtimeDir_.c_str(), user->pw_uid, user->pw_gid) != 0) return;
    argv.insert(argv.begin(), {"setpriv", "--reuid=" + std::to_string(user->pw_uid),
                               "--regid=" + std::to_string(user->pw_gid), "--clear-groups"});
  }
  chmod(runtimeDir_.c_str(), 0700);
  // Sway takes SWAYSOCK for its socket's path when nothing is there yet.
  const std::string socket = runtimeDir_ + "/sway-ipc.sock";
  ChildProcess::Environment environment = {{"XDG_RUNTIME_DIR", runtimeDir_},
                                           {"HOME", runtimeDir_},
                                           {"WLR_BACKENDS", "headless"},
                                           {"WLR_RENDERER", "pixman"},
                                           {"WLR_LIBINPUT_NO_DEVICES", "1"},
                                           {"WAYLAND_DISPLAY", ""},
                                           {"DISPLAY", ""},
                                           {"SWAYSOCK", socket}};
  sway_ = std::make_unique<ChildProcess>(argv, environment);

  const auto deadline = std::chrono::steady_clock::now() + 20s;
  std::optional<std::string> display;
  while (!(display && std::filesystem::exists(socket)) &&
         std::chrono::steady_clock::now() < deadline) {
    if (sway_->waitForExit(20ms)) return;
    display = findWaylandSocket(runtimeDir_);
  }
  if (!display) return;
  environment_ = {
      {"XDG_RUNTIME_DIR", runtimeDir_}, {"WAYLAND_DISPLAY", *display}, {"SWAYSOCK", socket}};
  // The socket exists before sway listens on it; a command that succeeds
  // shows it answers.
  while (!ready_ && std::chrono::steady_clock::now() < deadline) {
    ready_ = command("nop");
    if (!ready_) std::this_thread::sleep_for(20ms);
  }
}

SwaySession::~SwaySession() {
  if (sway_) {
    sway_->signal(SIGTERM);
    sway_->waitForExit(5s);
    sway_.reset();
  }
  std::filesystem::remove_all(runtimeDir_);
}

void SwaySession::useInThisProcess() const {
  for (const auto& [name, value] : environment_) setenv(name.c_str(), value.c_str(), 1);
}

bool SwaySession::command(const std::string& command) const {
  ChildProcess swaymsg({"swaymsg", command}, environment_);
  return swaymsg.waitForExit(10s) == 0;
}

}  // namespace qc::test
