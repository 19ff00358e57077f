// The recorder on a Wayland desktop (headless sway, the ScreenCast portal,
// PipeWire) against the same recorder on X11 (Xvfb), one after the other on
// this machine, recording the same picture: bench/busy_screen, shown through
// XWayland on sway and straight on Xvfb, busy (scrolling every frame) or
// still. Prints, per backend and scenario, medians over the runs of: launch
// to "Recording started", CPU per written frame (every thread of the
// recorder, up to the stop), frames written per second.
// Usage: wayland_versus_x11 [RUNS [SECONDS]] (default 3 runs of 8 s); as root,
// since the Wayland session runs as a user of its own.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/virtual_desktop.h"
#include "support/wayland_desktop.h"

namespace {

using namespace std::chrono_literals;
using qc::test::ChildProcess;

struct Scenario {
  int width;
  int height;
  bool busy;
  int fps;
};

struct Measure {
  double startMs = 0;
  double cpuMsPerFrame = 0;
  double framesPerSecond = 0;
};

// User and system time of a process so far, in milliseconds.
double cpuMs(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  // Fields 14 and 15 (utime, stime); the state is field 3.
  for (int index = 3; index <= 15 && fields >> field; ++index) {
    if (index >= 14) ticks += std::stod(field);
  }
  return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// The number after `key=` in the recorder's summary line.
double summaryValue(const std::string& err, const std::string& key) {
  const size_t at = err.rfind(" " + key + "=");
  return at == std::string::npos ? 0 : std::stod(err.substr(at + key.size() + 2));
}

Measure measure(ChildProcess& recorder, std::chrono::steady_clock::time_point launched,
                std::chrono::seconds length) {
  Measure result;
  if (!recorder.waitForStderr("Recording started\n", 60s)) {
    std::fprintf(stderr, "no start: %s\n", recorder.stderrText().c_str());
    return result;
  }
  result.startMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - launched)
          .count();
  std::this_thread::sleep_for(length);
  const double cpu = cpuMs(recorder.pid());
  recorder.signal(SIGINT);
  recorder.waitForExit(60s);
  recorder.waitForOutputEnd(10s);
  const std::string err = recorder.stderrText();
  const double written = summaryValue(err, "written");
  const double seconds = summaryValue(err, "duration");
  result.cpuMsPerFrame = written > 0 ? cpu / written : 0;
  result.framesPerSecond = seconds > 0 ? written / seconds : 0;
  return result;
}

std::vector<std::string> recorderArguments(const std::string& program, const std::string& file,
                                           int fps) {
  return {program, "--output", file, "--fps", std::to_string(fps)};
}

Measure onX11(const Scenario& scenario, std::chrono::seconds length, int run) {
  qc::test::VirtualDesktop desktop(
      {.width = scenario.width, .height = scenario.height, .sound = true});
  desktop.spawn(scenario.busy ? std::vector<std::string>{QC_BUSY_SCREEN}
                              : std::vector<std::string>{QC_BUSY_SCREEN, "--still"});
  std::this_thread::sleep_for(1s);
  const std::string file =
      "/tmp/qc-versus-x11-" + std::to_string(getpid()) + "-" + std::to_string(run) + ".mp4";
  const auto launched = std::chrono::steady_clock::now();
  ChildProcess recorder(recorderArguments(QC_PROGRAM, file, scenario.fps), desktop.environment());
  const Measure result = measure(recorder, launched, length);
  std::remove(file.c_str());
  return result;
}

Measure onWayland(const Scenario& scenario, std::chrono::seconds length) {
  qc::test::WaylandDesktop desktop(
      {.width = scenario.width, .height = scenario.height, .xwayland = true});
  const std::string program = desktop.userCopyOfProgram(QC_PROGRAM, QC_REAL_PROGRAM);
  const ChildProcess::Environment state{{"XDG_STATE_HOME", desktop.userFolder("state")}};
  auto grant = desktop.spawn({program, "--request-screen-access"}, state);
  if (grant->waitForExit(60s) != 0) {
    std::fprintf(stderr, "no grant: %s\n", desktop.logs().c_str());
    return {};
  }
  const std::string screen = desktop.userCopy(QC_BUSY_SCREEN);
  auto picture = desktop.spawn(scenario.busy ? std::vector<std::string>{screen}
                                             : std::vector<std::string>{screen, "--still"},
                               {{"DISPLAY", desktop.xwaylandDisplay()}});
  std::this_thread::sleep_for(1s);
  const std::string file = desktop.userFolder("recording") + "/bench.mp4";
  const auto launched = std::chrono::steady_clock::now();
  auto recorder = desktop.spawn(recorderArguments(program, file, scenario.fps), state);
  return measure(*recorder, launched, length);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
  const auto length = std::chrono::seconds(argc > 2 ? std::atoi(argv[2]) : 8);
  const Scenario scenarios[] = {{1280, 720, false, 30},
                                {1280, 720, true, 30},
                                {1920, 1080, false, 30},
                                {1920, 1080, true, 30}};
  std::printf("%-18s | %-7s | %8s | %12s | %10s\n", "scenario", "desktop", "start ms",
              "CPU ms/frame", "frames/s");
  for (const Scenario& scenario : scenarios) {
    const std::string name = std::string(scenario.busy ? "busy " : "still ") +
                             std::to_string(scenario.width) + "x" +
                             std::to_string(scenario.height) + "@" + std::to_string(scenario.fps);
    std::vector<Measure> x11, wayland;
    // Alternating, so that a change in the machine's load falls on both.
    for (int run = 0; run < runs; ++run) {
      x11.push_back(onX11(scenario, length, run));
      wayland.push_back(onWayland(scenario, length));
    }
    for (const auto& [desktop, measures] :
         {std::pair{"X11", &x11}, std::pair{"Wayland", &wayland}}) {
      std::vector<double> start, cpu, rate;
      for (const Measure& m : *measures) {
        start.push_back(m.startMs);
        cpu.push_back(m.cpuMsPerFrame);
        rate.push_back(m.framesPerSecond);
      }
      std::printf("%-18s | %-7s | %8.0f | %12.1f | %10.1f\n", name.c_str(), desktop, median(start),
                  median(cpu), median(rate));
      std::fflush(stdout);
    }
  }
  return 0;
}
