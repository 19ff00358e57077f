#pragma once

// Runs the shipped recorder on a virtual desktop as the parent application
// runs it: a child process with pipes for its standard streams.

#include <signal.h>
#include <stdlib.h>

#include <gtest/gtest.h>
#include <chrono>
#include <filesystem>
#include <memory>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/protocol_schemas.h"
#include "support/recorded_file.h"
#include "support/scratch_folder.h"
#include "support/virtual_desktop.h"

namespace qc::test {

using namespace std::chrono_literals;

inline const std::string kProgram = QC_PROGRAM;
inline const std::string kColourWindow = std::string(QC_TEST_CLIENTS_DIR) + "/colour_window";

// A colour_window client, once it is on screen.
inline ChildProcess& showWindow(VirtualDesktop& desktop,
                                const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{kColourWindow};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  ChildProcess& client = desktop.spawn(argv);
  if (!client.waitForStdout("shown", 30s)) {
    ADD_FAILURE() << "window " << arguments.front() << " not shown: " << client.stderrText();
  }
  return client;
}

// The X window id of the one window whose title matches the regular
// expression (xdotool's matching); 0 when none.
inline unsigned long windowIdOf(VirtualDesktop& desktop, const std::string& titlePattern) {
  const std::string found =
      commandOutput({"xdotool", "search", "--name", titlePattern}, desktop.environment());
  return std::strtoul(found.c_str(), nullptr, 10);
}

// The tests of one suite share one desktop with sound, of kDesktopWidth by
// kDesktopHeight, made before the suite's first test and gone after its last;
// each test has a scratch folder of its own.
constexpr int kDesktopWidth = 640;
constexpr int kDesktopHeight = 360;
template <typename Suite>
class SharedDesktopTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    desktop_ = std::make_unique<VirtualDesktop>(
        VirtualDesktop::Options{.width = kDesktopWidth, .height = kDesktopHeight, .sound = true});
  }
  static void TearDownTestSuite() { desktop_.reset(); }

  static inline std::unique_ptr<VirtualDesktop> desktop_;
  ScratchFolder scratch_;
};

// One run of the recorder.
class RecorderRun {
 public:
  RecorderRun(VirtualDesktop& desktop, std::vector<std::string> arguments)
      : process_(withProgram(std::move(arguments)), desktop.environment()) {}
  // Every complete line the run wrote must be a record the schemas describe.
  ~RecorderRun() {
    std::string lines;
    for (const std::string& line : process_.stdoutLines()) lines += line + "\n";
    EXPECT_EQ(schemaFaults(lines, StdoutContent::records), "") << "\n" << lines;
  }
  RecorderRun(const RecorderRun&) = delete;
  RecorderRun& operator=(const RecorderRun&) = delete;

  ChildProcess& process() { return process_; }

  bool waitUntilRecording() { return process_.waitForStderr("Recording started\n", 60s); }
  // Input is recorded once the monitor runs: it starts when the capture has,
  // and the file's first frame does not wait for it.
  bool waitUntilMonitoring() {
    return process_.waitForStderr("[EventMonitor] CGEventTap enabled\n", 60s);
  }

  // SIGINT, then the exit status once the process has ended and its streams are read.
  std::optional<int> interruptAndWait() {
    process_.signal(SIGINT);
    return waitForEnd();
  }
  std::optional<int> waitForEnd() {
    const auto status = process_.waitForExit(60s);
    process_.waitForOutputEnd(10s);
    return status;
  }

  // Every stdout line, parsed; a line that is not JSON fails the test.
  std::vector<nlohmann::json> records() {
    std::vector<nlohmann::json> parsed;
    for (const std::string& line : process_.stdoutLines()) {
      parsed.push_back(nlohmann::json::parse(line, nullptr, false));
      EXPECT_FALSE(parsed.back().is_discarded()) << "not JSON: " << line;
    }
    return parsed;
  }

  // The first record that satisfies the predicate, once written; none after a generous wait.
  template <typename Predicate>
  std::optional<nlohmann::json> waitForRecord(Predicate matches) {
    for (auto deadline = std::chrono::steady_clock::now() + 60s;
         std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(50ms)) {
      for (const std::string& line : process_.stdoutLines()) {
        const auto record = nlohmann::json::parse(line, nullptr, false);
        if (!record.is_discarded() && matches(record)) return record;
      }
    }
    return std::nullopt;
  }

  // Stderr lines that begin with the prefix.
  std::vector<std::string> stderrLinesStartingWith(const std::string& prefix) {
    std::vector<std::string> found;
    const std::string text = process_.stderrText();
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
      if (text.compare(start, prefix.size(), prefix) == 0) {
        found.push_back(text.substr(start, end - start));
      }
      start = end + 1;
    }
    return found;
  }

 private:
  static std::vector<std::string> withProgram(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), kProgram);
    return arguments;
  }

  ChildProcess process_;
};

}  // namespace qc::test
