#include "support/pipewire_session.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace qc::test {
namespace {

using namespace std::chrono_literals;

bool waitForPath(const std::string& path, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

}  // namespace

PipeWireSession::PipeWireSession() {
  char pattern[] = "/tmp/qc-pipewire-XXXXXX";
  runtimeDir_ = mkdtemp(pattern);
  chmod(runtimeDir_.c_str(), 0700);
  const std::string bus = runtimeDir_ + "/bus";
  environment_ = {{"XDG_RUNTIME_DIR", runtimeDir_},
                  {"PIPEWIRE_RUNTIME_DIR", runtimeDir_},
                  {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + bus},
                  {"PIPEWIRE_LOG_SYSTEMD", "false"}};
  bus_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"dbus-daemon", "--session", "--nofork",
                               "--address=unix:path=" + bus},
      environment_);
  if (!waitForPath(bus, 10s)) return;
  daemon_ = std::make_unique<ChildProcess>(std::vector<std::string>{"pipewire"}, environment_);
  if (!waitForPath(runtimeDir_ + "/pipewire-0", 10s)) return;
  // Streams connected before it is up are linked when it comes.
  sessionManager_ =
      std::make_unique<ChildProcess>(std::vector<std::string>{"wireplumber"}, environment_);
  ready_ = true;
}

PipeWireSession::~PipeWireSession() {
  for (auto* process : {&sessionManager_, &daemon_, &bus_}) {
    if (*process) (*process)->signal(SIGTERM);
  }
  for (auto* process : {&sessionManager_, &daemon_, &bus_}) {
    if (*process) (*process)->waitForExit(5s);
    process->reset();
  }
  std::filesystem::remove_all(runtimeDir_);
}

void PipeWireSession::useInThisProcess() const {
  for (const auto& [name, value] : environment_) setenv(name.c_str(), value.c_str(), 1);
}

void PipeWireSession::killDaemon() {
  if (daemon_) daemon_->signal(SIGKILL);
}

}  // namespace qc::test
