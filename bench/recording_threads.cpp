// The threads a recording runs, by name, on X11 (Xvfb with a PulseAudio
// sink) and on Wayland (headless sway, the ScreenCast portal, PipeWire):
// listed from /proc while each records for a few seconds, and again while it
// finishes its file after SIGINT.
// Usage: recording_threads [SECONDS] (default 3); as root, since the Wayland
// session runs as a user of its own.
#include <dirent.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "support/child_process.h"
#include "support/virtual_desktop.h"
#include "support/wayland_desktop.h"

namespace {

using namespace std::chrono_literals;
using qc::test::ChildProcess;

// How many threads of the process carry each name.
std::map<std::string, int> threadNames(pid_t pid) {
  std::map<std::string, int> names;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* folder = opendir(tasks.c_str());
  if (!folder) return names;
  while (const dirent* entry = readdir(folder)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream comm(tasks + "/" + entry->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    ++names[name];
  }
  closedir(folder);
  return names;
}

void print(const char* desktop, const char* moment, const std::map<std::string, int>& names) {
  int total = 0;
  for (const auto& [name, count] : names) total += count;
  std::printf("%s, %s: %d threads\n", desktop, moment, total);
  for (const auto& [name, count] : names) std::printf("  %3d  %s\n", count, name.c_str());
  std::fflush(stdout);
}

void listWhileRecording(const char* desktop, ChildProcess& recorder, std::chrono::seconds length) {
  if (!recorder.waitForStderr("Recording started\n", 60s)) {
    std::fprintf(stderr, "%s: no start: %s\n", desktop, recorder.stderrText().c_str());
    return;
  }
  std::this_thread::sleep_for(length);
  print(desktop, "recording", threadNames(recorder.pid()));
  recorder.signal(SIGINT);
  std::this_thread::sleep_for(20ms);
  print(desktop, "finishing", threadNames(recorder.pid()));
  recorder.waitForExit(60s);
}

void onX11(std::chrono::seconds length) {
  qc::test::VirtualDesktop desktop({.width = 1280, .height = 720, .sound = true});
  const std::string file = "/tmp/qc-threads-" + std::to_string(getpid()) + ".mp4";
  ChildProcess recorder({QC_PROGRAM, "--output", file, "--fps", "30"}, desktop.environment());
  listWhileRecording("X11", recorder, length);
  std::remove(file.c_str());
}

void onWayland(std::chrono::seconds length) {
  qc::test::WaylandDesktop desktop({.width = 1280, .height = 720});
  const std::string program = desktop.userCopyOfProgram(QC_PROGRAM, QC_REAL_PROGRAM);
  const ChildProcess::Environment state{{"XDG_STATE_HOME", desktop.userFolder("state")}};
  auto grant = desktop.spawn({program, "--request-screen-access"}, state);
  if (grant->waitForExit(60s) != 0) {
    std::fprintf(stderr, "Wayland: no grant: %s\n", desktop.logs().c_str());
    return;
  }
  const std::string file = desktop.userFolder("recording") + "/threads.mp4";
  auto recorder = desktop.spawn({program, "--output", file, "--fps", "30"}, state);
  listWhileRecording("Wayland", *recorder, length);
}

}  // namespace

int main(int argc, char** argv) {
  const auto length = std::chrono::seconds(argc > 1 ? std::atoi(argv[1]) : 3);
  onX11(length);
  onWayland(length);
  return 0;
}
