// The shipped program under a parent that misbehaves: one that dies, one that
// closes the recorder's standard output, one that stops reading it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "recorder_harness.h"

extern char** environ;

namespace qc::test {
namespace {

// The recorder started with a pipe (or, as a Node.js parent gives, a socket
// pair) for standard output that the test may leave unread or close, and
// standard error in a file (or a second pipe left unread).
class ParentlessRun {
 public:
  ParentlessRun(VirtualDesktop& desktop, const std::vector<std::string>& arguments,
                const std::string& stderrFile, bool stderrUnread, bool stdoutSocket = false) {
    int out[2];
    int err[2];
    EXPECT_EQ(stdoutSocket ? socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, out)
                           : pipe2(out, O_CLOEXEC),
              0);
    EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
    stdoutRead_ = out[0];
    stderrRead_ = err[0];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (stderrUnread) {
      posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    } else {
      posix_spawn_file_actions_addopen(&actions, 2, stderrFile.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    std::vector<std::string> argv{kProgram};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> args;
    for (std::string& argument : argv) args.push_back(argument.data());
    args.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
    for (const auto& [name, value] : desktop.environment())
      environment.push_back(name + "=" + value);
    std::vector<char*> env;
    for (std::string& entry : environment) env.push_back(entry.data());
    env.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, kProgram.c_str(), &actions, nullptr, args.data(), env.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
  }
  ~ParentlessRun() {
    if (!status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    closeStdout();
    ::close(stderrRead_);
  }

  void closeStdout() {
    if (stdoutRead_ >= 0) ::close(stdoutRead_);
    stdoutRead_ = -1;
  }
  void interrupt() { ::kill(pid_, SIGINT); }
  // The exit status, or none while the process still runs after the timeout.
  std::optional<int> waitForExit(std::chrono::milliseconds timeout) {
    for (auto deadline = std::chrono::steady_clock::now() + timeout;
         std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(20ms)) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        return status_;
      }
    }
    return std::nullopt;
  }
  // What the unread standard output holds, once the process has ended.
  std::string unreadStdout() {
    std::string text;
    char buffer[4096];
    ::fcntl(stdoutRead_, F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = ::read(stdoutRead_, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    return text;
  }

 private:
  pid_t pid_ = -1;
  int stdoutRead_ = -1;
  int stderrRead_ = -1;
  std::optional<int> status_;
};

std::string fileText(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

bool waitForFileText(const std::string& path, const std::string& part) {
  for (int wait = 0; wait < 3000; ++wait) {
    if (fileText(path).find(part) != std::string::npos) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

void expectPlayable(const std::string& file) {
  EXPECT_EQ(decodeErrors(file), "") << file;
  const auto probe = probeStreams(file);
  ASSERT_TRUE(probe.contains("streams")) << file;
  EXPECT_EQ(probe["streams"].size(), 2u) << probe.dump();
}

class RecorderParent : public SharedDesktopTest<RecorderParent> {
 protected:
  // Many pointer moves, each a record.
  void movePointer(int moves) {
    std::vector<std::string> argv{"xdotool"};
    for (int i = 0; i < moves; ++i) {
      argv.insert(argv.end(),
                  {"mousemove", std::to_string(10 + i % 600), std::to_string(20 + i % 300)});
    }
    ASSERT_EQ(desktop_->run(argv), 0);
  }
};

TEST_F(RecorderParent, ParentKilledFinishesTheFileAndExits) {
  const std::string file = scratch_.file("orphan.mp4");
  // The shell is the recorder's parent; the recorder keeps the shell's pipes.
  ChildProcess shell(
      {"/bin/sh", "-c", "\"$@\" & wait", "sh", kProgram, "--output", file, "--fps", "15"},
      desktop_->environment());
  ASSERT_TRUE(shell.waitForStderr("Recording started\n", 60s)) << shell.stderrText();
  std::this_thread::sleep_for(1s);
  shell.signal(SIGKILL);
  ASSERT_TRUE(shell.waitForOutputEnd(10s)) << shell.stderrText();
  const std::string err = shell.stderrText();
  EXPECT_NE(err.find("[QuilloryCapture] the parent process has gone; stopping\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("[CaptureEngine] finalizing"), std::string::npos) << err;
  expectPlayable(file);
}

TEST_F(RecorderParent, ClosedStdoutLeavesTheRecordingRunning) {
  const std::string file = scratch_.file("closed.mp4");
  const std::string errFile = scratch_.file("closed.err");
  ParentlessRun run(*desktop_, {"--output", file, "--fps", "15"}, errFile, false);
  run.closeStdout();
  ASSERT_TRUE(waitForFileText(errFile, "Recording started\n")) << fileText(errFile);
  movePointer(50);
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(run.waitForExit(0ms).has_value()) << fileText(errFile);
  run.interrupt();
  EXPECT_EQ(run.waitForExit(15s), 0) << fileText(errFile);
  const std::string err = fileText(errFile);
  EXPECT_NE(err.find("[CaptureEngine] finalizing"), std::string::npos) << err;
  EXPECT_NE(err.find("[QuilloryCapture] warning: lines dropped because the parent did not read "
                     "them: stdout="),
            std::string::npos)
      << err;
  expectPlayable(file);
}

TEST_F(RecorderParent, UnreadStreamsNeverHoldBackTheStop) {
  struct Case {
    const char* name;
    bool stderrUnread;
    bool stdoutSocket;
  };
  for (const Case c : {Case{"stdout", false, false}, Case{"both", true, false},
                       Case{"stdout_socket", false, true}}) {
    SCOPED_TRACE(c.name);
    const std::string file = scratch_.file(std::string(c.name) + ".mp4");
    const std::string errFile = scratch_.file("unread.err");
    ParentlessRun run(*desktop_, {"--output", file, "--fps", "15"}, errFile, c.stderrUnread,
                      c.stdoutSocket);
    if (c.stderrUnread) {
      std::this_thread::sleep_for(4s);
    } else {
      ASSERT_TRUE(waitForFileText(errFile, "Recording started\n")) << fileText(errFile);
    }
    const auto started = std::chrono::steady_clock::now();
    // Far more records than the pipe and the recorder's queue hold.
    for (int round = 0; round < 6; ++round) movePointer(1000);
    // However fast the moves went, a few seconds of video to look at.
    std::this_thread::sleep_until(started + 3s);
    const auto interrupted = std::chrono::steady_clock::now();
    run.interrupt();
    EXPECT_EQ(run.waitForExit(15s), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - interrupted, 11s);
    // Whole records, up to where the pipe filled. A socket takes what fits,
    // so there the last record may have been cut off by the exit.
    std::string out = run.unreadStdout();
    EXPECT_GT(out.size(), 10'000u);
    if (c.stdoutSocket) out.erase(out.rfind('\n') + 1);
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      ASSERT_FALSE(nlohmann::json::parse(line, nullptr, false).is_discarded()) << line;
    }
    if (!c.stderrUnread) {
      const std::string err = fileText(errFile);
      EXPECT_NE(err.find("[QuilloryCapture] warning: lines dropped because the parent did not "
                         "read them: stdout="),
                std::string::npos)
          << err;
    }
    // The pointer storm makes the grabs irregular, and a full decode then
    // flags frames closer than 1/fps; the times themselves must only grow.
    // A busy machine drops frames, but the stop keeps the last one taken, so
    // the video reaches near the interrupt, three seconds in or later.
    const auto probe = probeStreams(file);
    ASSERT_TRUE(probe.contains("streams")) << file;
    EXPECT_EQ(probe["streams"].size(), 2u) << probe.dump();
    const std::vector<double> times = videoFrameTimes(file);
    ASSERT_FALSE(times.empty());
    EXPECT_GT(times.back(), 2.0);
    for (size_t i = 1; i < times.size(); ++i) EXPECT_LT(times[i - 1], times[i]) << i;
  }
}

}  // namespace
}  // namespace qc::test
