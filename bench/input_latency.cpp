// Latency from an XTEST button press to the recorder's "mousedown" line.
// Usage: input_latency PROGRAM [EVENTS [pipe|socket]]; DISPLAY names the
// display to record. The recorder's stdout is a pipe, or a socket pair as a
// Node.js parent gives.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Reads the recorder's stdout line by line.
class LineReader {
 public:
  explicit LineReader(int descriptor) : descriptor_(descriptor) {}

  // The next line, or none when nothing came before the deadline or at end of output.
  std::optional<std::string> next(Clock::time_point deadline) {
    for (;;) {
      const size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return std::nullopt;
      pollfd watched{descriptor_, POLLIN, 0};
      if (poll(&watched, 1, static_cast<int>(left)) <= 0) continue;
      char chunk[4096];
      const ssize_t count = read(descriptor_, chunk, sizeof(chunk));
      if (count <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<size_t>(count));
    }
  }

 private:
  int descriptor_;
  std::string buffer_;
};

bool isRecord(const std::string& line, const char* type) {
  const auto record = nlohmann::json::parse(line, nullptr, false);
  return record.is_object() && record.value("type", "") == type;
}

void click(Display* display) {
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
}

// Waits for a line of the type; false when none came in time.
bool waitFor(LineReader& reader, const char* type, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (auto line = reader.next(deadline)) {
    if (isRecord(*line, type)) return true;
  }
  return false;
}

void drainFor(LineReader& reader, std::chrono::microseconds duration) {
  const auto deadline = Clock::now() + duration;
  while (reader.next(deadline)) {
  }
}

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const size_t index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[index];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: input_latency PROGRAM [EVENTS [pipe|socket]]\n");
    return 2;
  }
  const int events = argc > 2 ? std::atoi(argv[2]) : 1000;
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "input_latency: no display\n");
    return 1;
  }
  const bool socketPair = argc > 3 && std::string(argv[3]) == "socket";
  int pipeEnds[2];
  if ((socketPair ? socketpair(AF_UNIX, SOCK_STREAM, 0, pipeEnds) : pipe(pipeEnds)) != 0) return 1;
  const std::string output = "/tmp/input_latency_" + std::to_string(getpid()) + ".mp4";
  std::vector<std::string> arguments = {argv[1], "--output", output};
  std::vector<char*> childArgv;
  for (auto& argument : arguments) childArgv.push_back(argument.data());
  childArgv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  // The recorder's notices would mix with the figures.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  if (posix_spawn(&child, argv[1], &actions, nullptr, childArgv.data(), environ) != 0) {
    std::fprintf(stderr, "input_latency: cannot start %s\n", argv[1]);
    return 1;
  }
  close(pipeEnds[1]);
  LineReader reader(pipeEnds[0]);

  // Clicks until the recorder reports one: its tap is running.
  bool ready = false;
  for (int attempt = 0; attempt < 150 && !ready; ++attempt) {
    click(display);
    ready = waitFor(reader, "mouseup", std::chrono::milliseconds(200));
  }
  // The encoder's start (its first frames allocate its memory) is not what
  // is measured.
  if (ready) drainFor(reader, std::chrono::seconds(2));
  std::vector<double> latencies;
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> extraWait(0, 5000);
  for (int i = 0; ready && i < events; ++i) {
    // Settle, so earlier lines are all read before the next press; a random
    // extra wait keeps the presses out of step with the recorder's timers.
    drainFor(reader, std::chrono::microseconds(2000 + extraWait(random)));
    const auto pressed = Clock::now();
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XFlush(display);
    if (!waitFor(reader, "mousedown", std::chrono::seconds(5))) break;
    latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - pressed).count());
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    waitFor(reader, "mouseup", std::chrono::seconds(5));
  }

  kill(child, SIGINT);
  int status = 0;
  waitpid(child, &status, 0);
  std::remove(output.c_str());
  XCloseDisplay(display);
  if (latencies.empty()) {
    std::fprintf(stderr, "input_latency: the recorder reported no click\n");
    return 1;
  }
  std::printf("events %zu  median %.2f ms  p99 %.2f ms  max %.2f ms\n", latencies.size(),
              percentile(latencies, 0.5), percentile(latencies, 0.99),
              *std::max_element(latencies.begin(), latencies.end()));
  return latencies.size() == static_cast<size_t>(events) ? 0 : 1;
}
