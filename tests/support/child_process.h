#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qc::test {

// Ignores a signal in this process while it lives, so that the children
// started meanwhile begin with it ignored: as a shell starts a background job
// (SIGINT) and nohup its command (SIGHUP).
class IgnoredSignal {
 public:
  explicit IgnoredSignal(int signalNumber);
  ~IgnoredSignal();
  IgnoredSignal(const IgnoredSignal&) = delete;
  IgnoredSignal& operator=(const IgnoredSignal&) = delete;

 private:
  int signal_;
  struct sigaction before_ {};
};

// A program run as the parent application runs the recorder: its standard
// streams are pipes, read in the background, and it ends by signal or exit.
class ChildProcess {
 public:
  using Environment = std::map<std::string, std::string>;

  // Starts program with the given arguments (argv[0] is the program) and the
  // current environment plus the given variables. With ownProcessGroup the
  // child leads a process group of its own, and signals and the final kill
  // reach everything it started too.
  ChildProcess(const std::vector<std::string>& argv, const Environment& extraEnvironment = {},
               bool ownProcessGroup = false);
  ~ChildProcess();  // kills the child (or its group) if it still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  void writeToStdin(const std::string& text);
  void closeStdin();
  void signal(int signalNumber);

  // The exit status once the child has exited within the timeout; -signal when
  // a signal ended it; none while it still runs. Once it has exited, all the
  // child itself wrote is in its texts (what it started may write more).
  std::optional<int> waitForExit(std::chrono::milliseconds timeout);

  std::string stdoutText();
  std::string stderrText();
  // Complete stdout lines so far, without their newlines.
  std::vector<std::string> stdoutLines();
  // Waits until stdout or stderr contains the text; false on timeout.
  bool waitForStdout(const std::string& text, std::chrono::milliseconds timeout);
  bool waitForStderr(const std::string& text, std::chrono::milliseconds timeout);
  // Waits until the child's stdout and stderr have both reached their end (it
  // exited and nothing else holds them), so their texts are complete.
  bool waitForOutputEnd(std::chrono::milliseconds timeout);

 private:
  bool waitFor(const std::string& (ChildProcess::*stream)() const, const std::string& text,
               std::chrono::milliseconds timeout);
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }
  void readInto(int fd, std::string& sink, bool& ended);
  // Appends what the pipe holds now; false once it has reached its end. With
  // mutex_ held, so that pieces are appended in the order they were read.
  static bool appendAvailable(int fd, std::string& sink);

  pid_t pid_ = -1;
  pid_t signalTarget_ = -1;  // the child, or its process group
  int stdin_ = -1;
  std::optional<int> exitStatus_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string out_;        // guarded by mutex_
  std::string err_;        // guarded by mutex_
  bool outEnded_ = false;  // guarded by mutex_
  bool errEnded_ = false;  // guarded by mutex_
  int outFd_ = -1;         // non-blocking read ends, closed by their reader
  int errFd_ = -1;
  std::thread outReader_;
  std::thread errReader_;
};

}  // namespace qc::test
