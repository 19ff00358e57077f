#include "output/pipe_write.h"

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace qc::output {
namespace {

std::optional<size_t> writeIntoEmptyPipe(int fd, std::string_view line) {
  // Only an empty pipe is sure to take the line: the kernel fills its
  // buffers page by page, so free bytes alone do not say a write fits. The
  // descriptor is the parent's too, so it cannot be made non-blocking.
  int unread = 0;
  if (line.size() > PIPE_BUF || ioctl(fd, FIONREAD, &unread) != 0 || unread != 0) return 0;
  if (!writeAll(fd, line)) return std::nullopt;
  return line.size();
}

std::optional<size_t> sendIntoStreamSocket(int fd, std::string_view line) {
  int type = 0;
  socklen_t length = sizeof(type);
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) return 0;
  for (;;) {
    const ssize_t sent = send(fd, line.data(), line.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent >= 0) return static_cast<size_t>(sent);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return std::nullopt;
  }
}

}  // namespace

std::optional<size_t> writeWithoutWaiting(int fd, std::string_view line) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return 0;
  if (S_ISFIFO(info.st_mode)) return writeIntoEmptyPipe(fd, line);
  if (S_ISSOCK(info.st_mode)) return sendIntoStreamSocket(fd, line);
  return 0;
}

bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

}  // namespace qc::output
