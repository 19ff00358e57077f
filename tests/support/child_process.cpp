#include "support/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace qc::test {
namespace {

struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    read = fds[0];
    write = fds[1];
  }
};

}  // namespace

IgnoredSignal::IgnoredSignal(int signalNumber) : signal_(signalNumber) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(signal_, &ignore, &before_);
}

IgnoredSignal::~IgnoredSignal() {
  sigaction(signal_, &before_, nullptr);
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const Environment& extraEnvironment, bool ownProcessGroup) {
  Pipe in, out, err;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.read, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write, 1);
  posix_spawn_file_actions_adddup2(&actions, err.write, 2);

  Environment environment;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const size_t equals = text.find('=');
    if (equals != std::string::npos) environment[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : extraEnvironment) environment[name] = value;
  std::vector<std::string> envText;
  for (const auto& [name, value] : environment) envText.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& text : envText) envp.push_back(text.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (auto& arg : args) argp.push_back(arg.data());
  argp.push_back(nullptr);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (ownProcessGroup) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  const int failed = posix_spawnp(&pid_, argp[0], &actions, &attributes, argp.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(in.read);
  close(out.write);
  close(err.write);
  if (failed != 0) {
    close(in.write);
    close(out.read);
    close(err.read);
    throw std::runtime_error("cannot start " + argv[0]);
  }
  signalTarget_ = ownProcessGroup ? -pid_ : pid_;
  stdin_ = in.write;
  outFd_ = out.read;
  errFd_ = err.read;
  for (int fd : {outFd_, errFd_}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  outReader_ = std::thread([this] { readInto(outFd_, out_, outEnded_); });
  errReader_ = std::thread([this] { readInto(errFd_, err_, errEnded_); });
}

ChildProcess::~ChildProcess() {
  if (!exitStatus_) kill(signalTarget_, SIGKILL);
  waitForExit(std::chrono::seconds(10));
  // What the child started may outlive it; its group goes with it.
  if (signalTarget_ < 0) kill(signalTarget_, SIGKILL);
  closeStdin();
  if (outReader_.joinable()) outReader_.join();
  if (errReader_.joinable()) errReader_.join();
}

void ChildProcess::readInto(int fd, std::string& sink, bool& ended) {
  for (;;) {
    pollfd pipe{fd, POLLIN, 0};
    if (poll(&pipe, 1, -1) < 0 && errno != EINTR) break;
    std::lock_guard<std::mutex> lock(mutex_);
    const bool open = appendAvailable(fd, sink);
    changed_.notify_all();
    if (!open) break;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  close(fd);
  ended = true;
  changed_.notify_all();
}

bool ChildProcess::appendAvailable(int fd, std::string& sink) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      sink.append(buffer, n);
    } else if (n < 0 && errno == EAGAIN) {
      return true;
    } else if (n == 0 || errno != EINTR) {
      return false;
    }
  }
}

void ChildProcess::writeToStdin(const std::string& text) {
  if (stdin_ >= 0 && write(stdin_, text.data(), text.size()) < 0) closeStdin();
}

void ChildProcess::closeStdin() {
  if (stdin_ >= 0) close(stdin_);
  stdin_ = -1;
}

void ChildProcess::signal(int signalNumber) {
  kill(signalTarget_, signalNumber);
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
  if (exitStatus_) return exitStatus_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
      // What the child wrote before it exited is in the pipes now; their
      // readers may not have come round to it yet.
      std::lock_guard<std::mutex> lock(mutex_);
      if (!outEnded_) appendAvailable(outFd_, out_);
      if (!errEnded_) appendAvailable(errFd_, err_);
      changed_.notify_all();
      return exitStatus_;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::string ChildProcess::stdoutText() {
  std::lock_guard<std::mutex> lock(mutex_);
  return out_;
}

std::string ChildProcess::stderrText() {
  std::lock_guard<std::mutex> lock(mutex_);
  return err_;
}

std::vector<std::string> ChildProcess::stdoutLines() {
  const std::string text = stdoutText();
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool ChildProcess::waitFor(const std::string& (ChildProcess::*stream)() const,
                           const std::string& text, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout,
                           [&] { return (this->*stream)().find(text) != std::string::npos; });
}

bool ChildProcess::waitForStdout(const std::string& text, std::chrono::milliseconds timeout) {
  return waitFor(&ChildProcess::out, text, timeout);
}

bool ChildProcess::waitForStderr(const std::string& text, std::chrono::milliseconds timeout) {
  return waitFor(&ChildProcess::err, text, timeout);
}

bool ChildProcess::waitForOutputEnd(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return outEnded_ && errEnded_; });
}

}  // namespace qc::test
