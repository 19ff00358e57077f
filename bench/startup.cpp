// How long the program takes from its launch: to the exit of --version,
// --check-screen-access and --list-windows, and to "Recording started" on
// standard error for a recording (stopped with SIGINT right after).
// Usage: startup PROGRAMS [RUNS [OUTPUT_FOLDER [CASE [tone]]]]; PROGRAMS is
// one program, or several separated by ':' (builds to compare, launched in
// turn); DISPLAY (and PULSE_SERVER) name the desktop. Prints the median and
// p90 of each in milliseconds. With CASE (the sound server's state, for the
// report) only the recording is timed; with "tone" as well, a tone plays:
// each recording then runs on for a while, and where the tone starts in its
// audio track is reported too.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/beep_sync.h"
#include "support/recorded_file.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Long enough for a sink that rendered 2 s ahead before the recording's sound
// stream connected to reach it.
constexpr auto kToneWindow = std::chrono::milliseconds(2500);
// A tone heard later than this into the track counts as late.
constexpr double kToneLate = 0.1;

struct Child {
  pid_t pid = -1;
  int stderrPipe = -1;  // read end
};

std::optional<Child> launch(const std::vector<std::string>& arguments) {
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  Child child;
  const int failed = posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  if (failed != 0) {
    close(pipeEnds[0]);
    return std::nullopt;
  }
  child.stderrPipe = pipeEnds[0];
  return child;
}

// Waits until standard error holds the text or ends; true when it came.
bool awaitStderr(int descriptor, const std::string& text) {
  std::string seen;
  for (;;) {
    pollfd watched{descriptor, POLLIN, 0};
    if (poll(&watched, 1, 30'000) <= 0) return false;
    char chunk[4096];
    const ssize_t count = read(descriptor, chunk, sizeof chunk);
    if (count <= 0) return false;
    seen.append(chunk, static_cast<size_t>(count));
    if (seen.find(text) != std::string::npos) return true;
  }
}

void drainAndReap(const Child& child) {
  char chunk[4096];
  while (read(child.stderrPipe, chunk, sizeof chunk) > 0) {
  }
  close(child.stderrPipe);
  int status = 0;
  waitpid(child.pid, &status, 0);
}

// Milliseconds from the launch to the exit, with the child's output read.
std::optional<double> timeToExit(const std::vector<std::string>& arguments) {
  const auto launched = Clock::now();
  const auto child = launch(arguments);
  if (!child) return std::nullopt;
  drainAndReap(*child);
  return std::chrono::duration<double, std::milli>(Clock::now() - launched).count();
}

struct Recording {
  double started = 0;               // ms from the launch
  std::optional<double> toneOnset;  // s into the audio track
};

// With a tone, the recording runs on so that the file shows where it starts.
std::optional<Recording> record(const std::string& program, const std::string& output, bool tone) {
  std::filesystem::remove(output);
  const auto launched = Clock::now();
  const auto child = launch({program, "--output", output});
  if (!child) return std::nullopt;
  const bool started = awaitStderr(child->stderrPipe, "Recording started\n");
  Recording recording;
  recording.started = std::chrono::duration<double, std::milli>(Clock::now() - launched).count();
  if (started && tone) std::this_thread::sleep_for(kToneWindow);
  kill(child->pid, SIGINT);
  drainAndReap(*child);
  if (started && tone) recording.toneOnset = qc::test::soundOnset(output, qc::test::kLoud);
  std::filesystem::remove(output);
  if (!started) return std::nullopt;
  return recording;
}

double quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
}

void report(const std::string& what, const std::vector<double>& times, int runs) {
  if (times.empty()) {
    std::printf("%-44s no successful run of %d\n", what.c_str(), runs);
    return;
  }
  std::printf("%-44s median %7.1f ms   p90 %7.1f ms   (%zu runs)\n", what.c_str(),
              quantile(times, 0.5), quantile(times, 0.9), times.size());
}

void reportTone(const std::vector<std::optional<double>>& onsets) {
  std::vector<double> heard;
  for (const auto& onset : onsets) {
    if (onset) heard.push_back(*onset);
  }
  const auto late =
      std::count_if(heard.begin(), heard.end(), [](double onset) { return onset > kToneLate; });
  if (heard.empty()) {
    std::printf("  tone: never heard in %zu files\n", onsets.size());
    return;
  }
  std::printf(
      "  tone starts at: median %.3f s   p90 %.3f s   max %.3f s   later than %.1f s in %ld of "
      "%zu, never heard in %zu\n",
      quantile(heard, 0.5), quantile(heard, 0.9), *std::max_element(heard.begin(), heard.end()),
      kToneLate, static_cast<long>(late), onsets.size(), onsets.size() - heard.size());
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::istringstream stream(text);
  for (std::string part; std::getline(stream, part, separator);) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

struct Program {
  std::string path;
  std::string label;  // in the report, when several are compared
  struct Mode {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<double> times;
  };
  std::vector<Mode> modes;
  std::vector<double> recording;
  std::vector<std::optional<double>> toneOnsets;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROGRAMS [RUNS [OUTPUT_FOLDER [CASE [tone]]]]\n", argv[0]);
    return 2;
  }
  const int runs = argc > 2 ? std::atoi(argv[2]) : 50;
  const std::string folder = argc > 3 ? argv[3] : "/tmp";
  const std::string sound = argc > 4 ? argv[4] : "";
  const bool tone = argc > 5 && std::string(argv[5]) == "tone";
  const std::string output = folder + "/startup-bench-" + std::to_string(getpid()) + ".mp4";

  std::vector<Program> programs;
  for (const std::string& path : split(argv[1], ':')) {
    Program program{path, {}, {}, {}, {}};
    if (sound.empty()) {
      program.modes = {{"--version", {path, "--version"}, {}},
                       {"--check-screen-access", {path, "--check-screen-access"}, {}},
                       {"--list-windows", {path, "--list-windows"}, {}}};
    }
    programs.push_back(std::move(program));
  }
  if (programs.size() > 1) {
    for (size_t index = 0; index < programs.size(); ++index) {
      programs[index].label = "[" + std::to_string(index + 1) + "] ";
      std::printf("[%zu] %s\n", index + 1, programs[index].path.c_str());
    }
  }
  // Interleaved, so that a change of load touches every mode and program alike.
  for (int run = 0; run < runs; ++run) {
    for (Program& program : programs) {
      for (auto& mode : program.modes) {
        if (auto elapsed = timeToExit(mode.arguments)) mode.times.push_back(*elapsed);
      }
      if (auto recording = record(program.path, output, tone)) {
        program.recording.push_back(recording->started);
        if (tone) program.toneOnsets.push_back(recording->toneOnset);
      }
    }
  }
  for (const Program& program : programs) {
    for (const auto& mode : program.modes) report(program.label + mode.name, mode.times, runs);
    report(program.label + "launch to Recording started" + (sound.empty() ? "" : ", " + sound),
           program.recording, runs);
    if (tone) reportTone(program.toneOnsets);
  }
  return 0;
}
