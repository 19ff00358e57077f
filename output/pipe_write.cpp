#include "output/pipe_write.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace qc::output {

std::optional<bool> writeIfPipeIsEmpty(int fd, std::string_view line) {
  struct stat info {};
  if (line.size() > PIPE_BUF || fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) {
    return std::nullopt;
  }
  // Only an empty pipe is sure to take the line: the kernel fills its
  // buffers page by page, so free bytes alone do not say a write fits.
  int unread = 0;
  if (ioctl(fd, FIONREAD, &unread) != 0 || unread != 0) return std::nullopt;
  return writeAll(fd, line);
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
