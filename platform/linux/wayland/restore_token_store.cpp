#include "platform/linux/wayland/restore_token_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/linux/owned_fd.h"

namespace qc::linux_desktop {
namespace {

// A portal's token is a short identifier; anything longer is not ours.
constexpr size_t kLongestToken = 4096;

platform::Error storeError(const std::string& what, int error) {
  return {"RestoreTokenStore", error, what + ": " + std::strerror(error)};
}

OwnedFd openFolder(const std::filesystem::path& folder) {
  return OwnedFd(::open(folder.c_str(), O_DIRECTORY | O_NOFOLLOW | O_RDONLY | O_CLOEXEC));
}

bool writeAll(int fd, const std::string& text) {
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += size_t(n);
  }
  return true;
}

}  // namespace

RestoreTokenStore::RestoreTokenStore(std::filesystem::path folder, Grant grant)
    : grant_(grant),
      folder_(std::move(folder)),
      fileName_(grant == Grant::screen ? "screencast-restore-token"
                                       : "screencast-window-restore-token"),
      file_(folder_ / fileName_) {}

std::filesystem::path RestoreTokenStore::defaultFolder() {
  const char* stateHome = std::getenv("XDG_STATE_HOME");
  // XDG base directories: a relative value is invalid and ignored.
  if (stateHome && stateHome[0] == '/') return std::filesystem::path(stateHome) / "quillorycapture";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home ? home : "/") / ".local/state/quillorycapture";
}

std::optional<std::string> RestoreTokenStore::load() const {
  const OwnedFd folder = openFolder(folder_);
  if (!folder.valid()) return std::nullopt;
  // Never waits: a FIFO or a device in the token's place is opened at once
  // and then passed over, as only a regular file is taken.
  const OwnedFd file(
      ::openat(folder.get(), fileName_.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  struct stat status {};
  if (!file.valid() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_size <= 0 || size_t(status.st_size) > kLongestToken) {
    return std::nullopt;
  }
  std::string token(size_t(status.st_size), '\0');
  if (::read(file.get(), token.data(), token.size()) != ssize_t(token.size())) return std::nullopt;
  return token;
}

platform::Result<void> RestoreTokenStore::save(const std::string& token) const {
  std::error_code ignored;
  std::filesystem::create_directories(folder_.parent_path(), ignored);
  if (::mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST) {
    return storeError("cannot create " + folder_.string(), errno);
  }
  const OwnedFd folder = openFolder(folder_);
  if (!folder.valid()) return storeError("cannot open " + folder_.string(), errno);

  const std::string temporary = fileName_ + ".new-" + std::to_string(::getpid());
  ::unlinkat(folder.get(), temporary.c_str(), 0);  // left by a crashed run of this pid
  const OwnedFd file(::openat(folder.get(), temporary.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file.valid()) return storeError("cannot create a file in " + folder_.string(), errno);
  // The umask could only have narrowed it; make the mode exact.
  if (::fchmod(file.get(), 0600) != 0 || !writeAll(file.get(), token) || ::fsync(file.get()) != 0 ||
      ::renameat(folder.get(), temporary.c_str(), folder.get(), fileName_.c_str()) != 0) {
    const int error = errno;
    ::unlinkat(folder.get(), temporary.c_str(), 0);
    return storeError("cannot write " + file_.string(), error);
  }
  // The rename itself survives a crash only once the folder is on disk.
  ::fsync(folder.get());
  return {};
}

}  // namespace qc::linux_desktop
