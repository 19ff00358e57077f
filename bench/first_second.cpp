// How full a recording's first second is: frames in the file's first second
// against its third, and where the sound starts in the audio track, with the
// machine quiet and with both cores kept busy by two busy loops. One private
// 1920x1080 Xvfb with a PulseAudio null sink playing a tone throughout, the
// screen a full-screen picture standing (bench/busy_screen --still). Each
// launch records about 3.5 s. Prints every launch and, per program and load,
// the medians.
// Usage: first_second [RUNS [FPS [PROGRAM...]]] (default 5 runs, 30 fps, this
// build's program). Several programs (a build of main and this one) are
// launched in alternation, quiet and loaded in turn, so that a change in the
// machine's load falls on each alike.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/recorded_file.h"
#include "support/virtual_desktop.h"

namespace {

using namespace std::chrono_literals;
using qc::test::ChildProcess;

struct Launch {
  double firstSecond = 0;  // frames whose time is in [0, 1) s
  double thirdSecond = 0;  // in [2, 3) s
  double soundStart = -1;  // seconds of silence before the tone, -1 without any tone
  double dropped = 0;      // the recorder's own count
  bool recorded = false;
};

// The number after `key=` in the recorder's summary line.
double summaryValue(const std::string& err, const std::string& key) {
  const size_t at = err.rfind(" " + key + "=");
  return at == std::string::npos ? 0 : std::stod(err.substr(at + key.size() + 2));
}

std::string loadAverage() {
  std::ifstream file("/proc/loadavg");
  double one = 0, five = 0;
  file >> one >> five;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f/%.1f", one, five);
  return text;
}

Launch record(const qc::test::VirtualDesktop& desktop, const std::string& program, int fps,
              const std::string& file) {
  Launch launch;
  std::remove(file.c_str());
  ChildProcess recorder({program, "--output", file, "--fps", std::to_string(fps)},
                        desktop.environment());
  if (!recorder.waitForStderr("Recording started\n", 60s)) {
    std::fprintf(stderr, "no start: %s\n", recorder.stderrText().c_str());
    return launch;
  }
  std::this_thread::sleep_for(3500ms);
  recorder.signal(SIGINT);
  recorder.waitForExit(60s);
  recorder.waitForOutputEnd(10s);
  launch.dropped = summaryValue(recorder.stderrText(), "dropped");

  for (const double time : qc::test::videoFrameTimes(file)) {
    if (time < 1.0) ++launch.firstSecond;
    if (time >= 2.0 && time < 3.0) ++launch.thirdSecond;
  }
  // The tone is at -6 dB; silence is 0, and the encoder's ramp-in stays far below.
  const std::vector<float> sound = qc::test::decodedSound(file);
  const auto heard = std::find_if(sound.begin(), sound.end(),
                                  [](float sample) { return std::fabs(sample) > 0.1f; });
  if (heard != sound.end()) {
    launch.soundStart = double(heard - sound.begin()) / qc::test::kSoundRate;
  }
  launch.recorded = true;
  std::remove(file.c_str());
  return launch;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  const int fps = argc > 2 ? std::atoi(argv[2]) : 30;
  std::vector<std::string> programs(argv + std::min(argc, 3), argv + argc);
  if (programs.empty()) programs.push_back(QC_PROGRAM);

  qc::test::VirtualDesktop desktop({.width = 1920, .height = 1080, .sound = true});
  desktop.spawn({QC_BUSY_SCREEN, "--still"});
  desktop.spawn({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-re", "-f", "lavfi",
                 "-i", "sine=frequency=440:sample_rate=48000", "-ac", "2", "-f", "pulse",
                 "-buffer_duration", "20", "-device", "rec_sink", "tone"});
  std::this_thread::sleep_for(2s);
  const std::string file = "/tmp/qc-first-second-" + std::to_string(getpid()) + ".mp4";

  struct Series {
    std::string program;
    bool loaded;
    std::vector<Launch> launches;
  };
  std::vector<Series> series;
  for (const std::string& program : programs) {
    for (const bool loaded : {false, true}) series.push_back({program, loaded, {}});
  }
  std::printf("%-6s %-7s %-5s %8s %8s %6s %8s %8s  %s\n", "run", "load", "busy", "second 1",
              "second 3", "ratio", "sound at", "dropped", "program");
  for (int run = 0; run < runs; ++run) {
    for (Series& each : series) {
      std::vector<std::unique_ptr<ChildProcess>> busyLoops;
      if (each.loaded) {
        for (int loop = 0; loop < 2; ++loop) {
          busyLoops.push_back(std::make_unique<ChildProcess>(
              std::vector<std::string>{"sh", "-c", "while :; do :; done"}));
        }
        std::this_thread::sleep_for(500ms);
      }
      const Launch launch = record(desktop, each.program, fps, file);
      busyLoops.clear();
      each.launches.push_back(launch);
      std::printf("%-6d %-7s %-5s %8.0f %8.0f %6.2f %8.2f %8.0f  %s\n", run, loadAverage().c_str(),
                  each.loaded ? "yes" : "no", launch.firstSecond, launch.thirdSecond,
                  launch.thirdSecond > 0 ? launch.firstSecond / launch.thirdSecond : 0,
                  launch.soundStart, launch.dropped, each.program.c_str());
      std::fflush(stdout);
      std::this_thread::sleep_for(1s);
    }
  }

  std::printf("\nmedians over %d runs at %d fps\n", runs, fps);
  std::printf("%-5s %8s %8s %6s %8s %8s  %s\n", "busy", "second 1", "second 3", "ratio", "sound at",
              "dropped", "program");
  for (const Series& each : series) {
    std::vector<double> first, third, ratio, sound, dropped;
    for (const Launch& launch : each.launches) {
      if (!launch.recorded) continue;
      first.push_back(launch.firstSecond);
      third.push_back(launch.thirdSecond);
      ratio.push_back(launch.thirdSecond > 0 ? launch.firstSecond / launch.thirdSecond : 0);
      sound.push_back(launch.soundStart);
      dropped.push_back(launch.dropped);
    }
    std::printf("%-5s %8.0f %8.0f %6.2f %8.2f %8.0f  %s\n", each.loaded ? "yes" : "no",
                median(first), median(third), median(ratio), median(sound), median(dropped),
                each.program.c_str());
  }
  return 0;
}
