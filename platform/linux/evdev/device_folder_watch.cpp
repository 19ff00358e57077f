#include "platform/linux/evdev/device_folder_watch.h"

#include <sys/inotify.h>

#include <cerrno>
#include <climits>

namespace qc::linux_desktop {

bool isEventNode(const std::string& name) {
  return name.starts_with("event");
}

std::unique_ptr<DeviceFolderWatch> DeviceFolderWatch::start(asio::io_context& context,
                                                            const std::filesystem::path& folder,
                                                            Handlers handlers) {
  OwnedFd notifications(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!notifications.valid()) return nullptr;
  if (inotify_add_watch(notifications.get(), folder.c_str(), IN_CREATE | IN_ATTRIB | IN_DELETE) <
      0) {
    return nullptr;
  }
  return std::make_unique<DeviceFolderWatch>(context, std::move(notifications),
                                             std::move(handlers));
}

DeviceFolderWatch::DeviceFolderWatch(asio::io_context& context, OwnedFd notifications,
                                     Handlers handlers)
    : notifications_(std::move(notifications)), handlers_(std::move(handlers)) {
  watch_.emplace(context, notifications_.get(), [this] { return readNotifications(); });
}

bool DeviceFolderWatch::readNotifications() {
  alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
  for (;;) {
    const ssize_t length = ::read(notifications_.get(), buffer, sizeof buffer);
    if (length < 0) return errno == EAGAIN || errno == EINTR;
    if (length == 0) return false;
    for (ssize_t offset = 0; offset < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) {
        handlers_.overflowed();
        continue;
      }
      if (event->len == 0) continue;
      const std::string name = event->name;
      if (!isEventNode(name)) continue;
      if (event->mask & IN_DELETE) {
        handlers_.vanished(name);
      } else if (event->mask & (IN_CREATE | IN_ATTRIB)) {
        handlers_.appeared(name);
      }
    }
  }
}

}  // namespace qc::linux_desktop
