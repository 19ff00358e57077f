#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace qc {
namespace {

using namespace std::chrono_literals;

const std::string kTapEnabled = "[EventMonitor] CGEventTap enabled\n";
const std::string kSummary = "[EventMonitor] summary: ";
const std::string kTextMove = "\"cursorType\":\"text\"";

size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class RecordProcess : public testing::Test {
 protected:
  // The recorder on the simulated platform in the given scenario (see
  // tests/app_program/main.cpp), recording into a fresh directory.
  std::unique_ptr<test::ChildProcess> start(const std::string& scenario,
                                            std::vector<std::string> options = {}) {
    return std::make_unique<test::ChildProcess>(arguments(scenario, std::move(options)));
  }
  // The same, started by a shell that waits for it: the shell is the child.
  std::unique_ptr<test::ChildProcess> startUnderShell(const std::string& scenario) {
    std::vector<std::string> argv{"/bin/sh", "-c", "\"$@\" & wait", "sh"};
    for (std::string& argument : arguments(scenario, {})) argv.push_back(std::move(argument));
    return std::make_unique<test::ChildProcess>(argv);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

 private:
  std::vector<std::string> arguments(const std::string& scenario,
                                     std::vector<std::string> options) {
    directory_ = std::filesystem::temp_directory_path() /
                 ("qc_record_process_" + std::to_string(::getpid()) + "_" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(directory_);
    std::vector<std::string> argv{QC_APP_PROGRAM, scenario, "--output",
                                  (directory_ / "out.mp4").string()};
    argv.insert(argv.end(), options.begin(), options.end());
    return argv;
  }

  std::filesystem::path directory_;
};

TEST_F(RecordProcess, StartErrorIsOneLineAndStatusOneWithoutStartingTheMonitor) {
  struct Case {
    std::string scenario;
    std::vector<std::string> options;
    std::string line;  // its beginning
  };
  const std::vector<Case> cases = {
      {"content-error", {}, "QuilloryCapture start error: simulated content failure\n"},
      // Passed on unchanged, and refused by the engine.
      {"record", {"--display", "-1"}, "QuilloryCapture start error: Display index -1 out of range"},
      // The edges of the numbers the options take, each refused by the engine.
      {"record",
       {"--display", "9223372036854775807"},
       "QuilloryCapture start error: Display index 9223372036854775807 out of range"},
      {"record",
       {"--display", "99999999999999999999"},  // atol saturates
       "QuilloryCapture start error: Display index 9223372036854775807 out of range"},
      {"record",
       {"--display", "-9223372036854775808"},
       "QuilloryCapture start error: Display index -9223372036854775808 out of range"},
      {"record",
       {"--window-id", "0"},
       "QuilloryCapture start error: Window id 0 not found in shareable content"},
      {"record",
       {"--window-id", "-1"},
       "QuilloryCapture start error: Window id 4294967295 not found in shareable content"},
      {"record",
       {"--window-id", "18446744073709551615"},
       "QuilloryCapture start error: Window id 4294967295 not found in shareable content"},
      {"record",
       {"--window-id", "99999999999999999999999"},  // strtoul saturates
       "QuilloryCapture start error: Window id 4294967295 not found in shareable content"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto child = start(c.scenario, c.options);
    EXPECT_EQ(child->waitForExit(20s), 1);
    const std::string err = child->stderrText();
    EXPECT_EQ(occurrences(err, c.line), 1u) << err;
    EXPECT_EQ(occurrences(err, "QuilloryCapture start error"), 1u) << err;
    // One whole line, and the last thing the process wrote.
    const std::string last = err.substr(std::min(err.find(c.line), err.size()));
    EXPECT_EQ(occurrences(last, "\n"), 1u) << err;
    EXPECT_TRUE(!last.empty() && last.back() == '\n') << err;
    EXPECT_EQ(err.find(kTapEnabled), std::string::npos) << err;
    EXPECT_EQ(err.find(kSummary), std::string::npos) << err;
    EXPECT_EQ(child->stdoutText(), "");
  }
}

TEST_F(RecordProcess, TwoSignalsGiveOneShutdownMonitorFirstAndStatusZero) {
  auto child = start("record");
  ASSERT_TRUE(child->waitForStderr(kTapEnabled, 20s)) << child->stderrText();
  child->signal(SIGINT);
  child->signal(SIGTERM);
  EXPECT_EQ(child->waitForExit(20s), 0);
  const std::string err = child->stderrText();
  EXPECT_EQ(occurrences(err, kSummary), 1u) << err;
  EXPECT_EQ(occurrences(err, "finalizing"), 1u) << err;
  EXPECT_LT(err.find(kSummary), err.find("finalizing")) << err;
}

// A parent's SIGINT or SIGTERM, and the SIGHUP of a terminal that closed,
// all finish the file; a hangup ignored from the start (nohup) changes nothing.
TEST_F(RecordProcess, EveryStopSignalFinishesTheFileAndAnIgnoredHangupIsKept) {
  for (const int stop : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(stop));
    auto child = start("record");
    ASSERT_TRUE(child->waitForStderr(kTapEnabled, 20s)) << child->stderrText();
    child->signal(stop);
    EXPECT_EQ(child->waitForExit(20s), 0);
    const std::string err = child->stderrText();
    EXPECT_EQ(occurrences(err, kSummary), 1u) << err;
    EXPECT_EQ(occurrences(err, "finalizing"), 1u) << err;
  }

  std::unique_ptr<test::ChildProcess> child;
  {
    test::IgnoredSignal nohup(SIGHUP);
    child = start("record");
  }
  ASSERT_TRUE(child->waitForStderr(kTapEnabled, 20s)) << child->stderrText();
  child->signal(SIGHUP);
  // Still recording: a pause and resume still reach it.
  child->writeToStdin("pause\nresume\n");
  child->signal(SIGUSR1);
  EXPECT_TRUE(child->waitForStdout(kTextMove, 20s)) << child->stderrText();
  EXPECT_FALSE(child->waitForExit(0ms).has_value());
  child->signal(SIGINT);
  EXPECT_EQ(child->waitForExit(20s), 0);
  EXPECT_EQ(occurrences(child->stderrText(), "finalizing"), 1u) << child->stderrText();
}

TEST_F(RecordProcess, SignalDuringTheStartStopsWithoutEverStartingTheMonitor) {
  auto child = start("start-held");
  ASSERT_TRUE(child->waitForStderr("[sim] stream start\n", 20s)) << child->stderrText();
  child->signal(SIGTERM);
  // The start succeeds while the file is being finished.
  EXPECT_EQ(child->waitForExit(20s), 0) << child->stderrText();
  ASSERT_TRUE(child->waitForOutputEnd(10s));
  const std::string err = child->stderrText();
  EXPECT_EQ(occurrences(err, kSummary), 1u) << err;
  EXPECT_EQ(occurrences(err, "finalizing"), 1u) << err;
  EXPECT_EQ(err.find(kTapEnabled), std::string::npos) << err;
  EXPECT_EQ(err.find("start error"), std::string::npos) << err;
  EXPECT_EQ(child->stdoutText(), "");
}

TEST_F(RecordProcess, ParentGoneStopsTheRecordingAsASignalWould) {
  auto shell = startUnderShell("record");
  ASSERT_TRUE(shell->waitForStderr(kTapEnabled, 20s)) << shell->stderrText();
  shell->signal(SIGKILL);
  // The recorder holds the shell's output pipes until it exits.
  ASSERT_TRUE(shell->waitForOutputEnd(10s)) << shell->stderrText();
  const std::string err = shell->stderrText();
  EXPECT_EQ(occurrences(err, "[QuilloryCapture] the parent process has gone; stopping\n"), 1u)
      << err;
  EXPECT_EQ(occurrences(err, kSummary), 1u) << err;
  EXPECT_EQ(occurrences(err, "finalizing"), 1u) << err;
}

TEST_F(RecordProcess, AccessibilityNoticeComesOnceBeforeTheStartAndTheRecordingGoesOn) {
  const std::string notice =
      "[QuilloryCapture] Accessibility permission is missing; cursor/zoom tracking requires it.\n"
      "[QuilloryCapture] Enable QuilloryCapture/Quillory in System Settings > Privacy & Security > "
      "Accessibility.\n"
      "[QuilloryCapture] Continuing without event tap; recording will not include cursor/click "
      "analytics.\n";
  auto child = start("untrusted");
  ASSERT_TRUE(child->waitForStderr(kTapEnabled, 20s)) << child->stderrText();
  const std::string err = child->stderrText();
  EXPECT_EQ(occurrences(err, notice), 1u) << err;
  EXPECT_EQ(err.find(notice), 0u) << err;
  child->signal(SIGTERM);
  EXPECT_EQ(child->waitForExit(20s), 0);
}

TEST_F(RecordProcess, SeveralPausesAreUndoneByOneResume) {
  auto child = start("record");
  ASSERT_TRUE(child->waitForStderr(kTapEnabled, 20s)) << child->stderrText();
  child->writeToStdin("pause\n  pause\r\npause\nresume\n");
  child->signal(SIGUSR1);  // the cursor becomes an I-beam
  EXPECT_TRUE(child->waitForStdout(kTextMove, 20s)) << child->stderrText();
  child->signal(SIGTERM);
  EXPECT_EQ(child->waitForExit(20s), 0);
}

TEST_F(RecordProcess, StandardInputClosedAtOnceChangesNothing) {
  auto child = start("record");
  child->closeStdin();
  ASSERT_TRUE(child->waitForStderr(kTapEnabled, 20s)) << child->stderrText();
  child->signal(SIGUSR1);
  EXPECT_TRUE(child->waitForStdout(kTextMove, 20s)) << child->stderrText();
  EXPECT_FALSE(child->waitForExit(0ms).has_value());
  child->signal(SIGINT);
  EXPECT_EQ(child->waitForExit(20s), 0);
  EXPECT_EQ(occurrences(child->stderrText(), kSummary), 1u);
}

TEST_F(RecordProcess, StopWithNothingToFinishExitsWithoutWaiting) {
  auto child = start("content-held");
  ASSERT_TRUE(child->waitForStderr("[sim] content query\n", 20s)) << child->stderrText();
  child->signal(SIGTERM);
  // Far below the 10 s that an unfinished stop would take.
  EXPECT_EQ(child->waitForExit(5s), 0) << child->stderrText();
  EXPECT_EQ(child->stderrText().find("finalizing"), std::string::npos);
}

TEST_F(RecordProcess, StopThatNeverCompletesExitsAfterTheShutdownWait) {
  auto child = start("finish-never");
  ASSERT_TRUE(child->waitForStderr(kTapEnabled, 20s)) << child->stderrText();
  const auto signalled = std::chrono::steady_clock::now();
  child->signal(SIGINT);
  EXPECT_EQ(child->waitForExit(30s), 0);
  const auto waited = std::chrono::steady_clock::now() - signalled;
  EXPECT_GE(waited, 9s);
  EXPECT_LE(waited, 15s);
}

}  // namespace
}  // namespace qc
