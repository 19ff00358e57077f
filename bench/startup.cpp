// How long the program takes from its launch: to the exit of --version,
// --check-screen-access and --list-windows, and to "Recording started" on
// standard error for a recording (stopped with SIGINT right after).
// Usage: startup PROGRAM [RUNS [OUTPUT_FOLDER [SOUND]]]; DISPLAY (and
// PULSE_SERVER) name the desktop. Prints the median and p90 of each in
// milliseconds. With SOUND (what the sink plays, for the report) only the
// recording is timed.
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
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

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

std::optional<double> timeToRecording(const std::string& program, const std::string& output) {
  std::filesystem::remove(output);
  const auto launched = Clock::now();
  const auto child = launch({program, "--output", output});
  if (!child) return std::nullopt;
  const bool started = awaitStderr(child->stderrPipe, "Recording started\n");
  const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - launched).count();
  kill(child->pid, SIGINT);
  drainAndReap(*child);
  std::filesystem::remove(output);
  if (!started) return std::nullopt;
  return elapsed;
}

double quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
}

void report(const char* what, const std::vector<double>& times, int runs) {
  if (times.empty()) {
    std::printf("%-26s no successful run of %d\n", what, runs);
    return;
  }
  std::printf("%-26s median %7.1f ms   p90 %7.1f ms   (%zu runs)\n", what, quantile(times, 0.5),
              quantile(times, 0.9), times.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROGRAM [RUNS [OUTPUT_FOLDER]]\n", argv[0]);
    return 2;
  }
  const std::string program = argv[1];
  const int runs = argc > 2 ? std::atoi(argv[2]) : 50;
  const std::string folder = argc > 3 ? argv[3] : "/tmp";
  const std::string sound = argc > 4 ? argv[4] : "";
  const std::string output = folder + "/startup-bench-" + std::to_string(getpid()) + ".mp4";

  struct Mode {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<double> times;
  };
  std::vector<Mode> modes;
  if (sound.empty()) {
    modes = {{"--version", {program, "--version"}, {}},
             {"--check-screen-access", {program, "--check-screen-access"}, {}},
             {"--list-windows", {program, "--list-windows"}, {}}};
  }
  std::vector<double> recording;
  // Interleaved, so that a change of load touches every mode alike.
  for (int run = 0; run < runs; ++run) {
    for (Mode& mode : modes) {
      if (auto elapsed = timeToExit(mode.arguments)) mode.times.push_back(*elapsed);
    }
    if (auto elapsed = timeToRecording(program, output)) recording.push_back(*elapsed);
  }
  for (const Mode& mode : modes) report(mode.name, mode.times, runs);
  const std::string recordingName =
      "launch to Recording started" + (sound.empty() ? std::string() : ", " + sound);
  report(recordingName.c_str(), recording, runs);
  return 0;
}
