#include "support/virtual_desktop.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace qc::test {
namespace {

using namespace std::chrono_literals;

bool displayNumberFree(int number) {
  return !std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)) &&
         !std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock");
}

// Retries a probe command until it succeeds; false after about 10 s.
bool waitUntil(VirtualDesktop& desktop, const std::vector<std::string>& probe) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (desktop.run(probe) == 0) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

}  // namespace

VirtualDesktop::VirtualDesktop(Options options) {
  // Spread concurrent test programs over display numbers by process id.
  int number = 100 + getpid() % 400;
  while (!displayNumberFree(number)) ++number;
  display_ = ":" + std::to_string(number);
  environment_["DISPLAY"] = display_;
  const std::string screen =
      std::to_string(options.width) + "x" + std::to_string(options.height) + "x24";
  std::vector<std::string> server{"Xvfb", display_,    "-screen", "0",
                                  screen, "-nolisten", "tcp",     "-noreset"};
  for (const std::string& extension : options.withoutExtensions) {
    server.insert(server.end(), {"-extension", extension});
  }
  if (options.authorised) {
    char pattern[] = "/tmp/qc-xauth-XXXXXX";
    authorityDir_ = mkdtemp(pattern);
    const std::string file = authorityDir_ + "/authority";
    if (run({"sh", "-c", "xauth -q -f \"$0\" add \"$1\" . \"$(mcookie)\"", file, display_}) != 0) {
      throw std::runtime_error("xauth did not make a cookie for " + display_);
    }
    server.insert(server.end(), {"-auth", file});
    environment_["XAUTHORITY"] = file;
  }
  server_ = std::make_unique<ChildProcess>(server);
  if (!waitUntil(*this, {"xdpyinfo", "-display", display_})) {
    throw std::runtime_error("Xvfb did not start on " + display_);
  }

  if (options.sound) {
    char pattern[] = "/tmp/qc-pulse-XXXXXX";
    runtimeDir_ = mkdtemp(pattern);
    environment_["PULSE_SERVER"] = "unix:" + runtimeDir_ + "/native";
    startSound();
  }

  if (options.windowManager) {
    windowManager_ =
        std::make_unique<ChildProcess>(std::vector<std::string>{"openbox"}, environment_);
    // openbox sets the check window once it manages the screen. Before that
    // xprop says "no such atom on any window", so match the id, not "window".
    if (!waitUntil(*this,
                   {"sh", "-c", "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id #'"})) {
      throw std::runtime_error("openbox did not start managing " + display_);
    }
  }
}

VirtualDesktop::~VirtualDesktop() {
  programs_.clear();
  for (auto* process : {&windowManager_, &sound_, &server_}) {
    if (*process) {
      (*process)->signal(SIGTERM);
      (*process)->waitForExit(5s);
      process->reset();
    }
  }
  for (const std::string* folder : {&runtimeDir_, &authorityDir_}) {
    if (!folder->empty()) std::filesystem::remove_all(*folder);
  }
}

void VirtualDesktop::startSound() {
  sound_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{
          "pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "--system=false", "-n",
          "--disallow-exit", "--load=module-native-protocol-unix socket=" + runtimeDir_ + "/native",
          "--load=module-null-sink sink_name=rec_sink rate=48000 channels=2"},
      ChildProcess::Environment{{"PULSE_RUNTIME_PATH", runtimeDir_},
                                {"PULSE_STATE_PATH", runtimeDir_},
                                {"HOME", runtimeDir_}});
  if (!waitUntil(*this, {"pactl", "info"})) throw std::runtime_error("PulseAudio did not start");
}

void VirtualDesktop::killSound() {
  sound_->signal(SIGKILL);
  sound_->waitForExit(5s);
  sound_.reset();
}

int VirtualDesktop::run(const std::vector<std::string>& argv) {
  ChildProcess process(argv, environment_);
  process.closeStdin();
  return process.waitForExit(60s).value_or(-1);
}

void VirtualDesktop::killDisplayServer() {
  server_->signal(SIGKILL);
  server_->waitForExit(5s);
  server_.reset();
  // A killed server leaves its socket and lock behind.
  const std::string number = display_.substr(1);
  std::filesystem::remove("/tmp/.X11-unix/X" + number);
  std::filesystem::remove("/tmp/.X" + number + "-lock");
}

ChildProcess& VirtualDesktop::spawn(const std::vector<std::string>& argv) {
  programs_.push_back(std::make_unique<ChildProcess>(argv, environment_));
  return *programs_.back();
}

}  // namespace qc::test
