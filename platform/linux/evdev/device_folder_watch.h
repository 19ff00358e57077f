#pragma once

#include <asio/io_context.hpp>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/linux/descriptor_watch.h"
#include "platform/linux/owned_fd.h"

namespace qc::linux_desktop {

// Tells which device nodes (event*) appear in a folder, change their
// permissions, or go. A node is created before udev lets the user read it,
// so a change of its attributes is a second chance to open it.
class DeviceFolderWatch {
 public:
  struct Handlers {
    std::function<void(const std::string& name)> appeared;  // also when its access changed
    std::function<void(const std::string& name)> vanished;
    // Notices were lost (the kernel's queue overflowed): look at the folder afresh.
    std::function<void()> overflowed;
  };
  // Watches on the context's thread; none when the folder cannot be watched.
  static std::unique_ptr<DeviceFolderWatch> start(asio::io_context& context,
                                                  const std::filesystem::path& folder,
                                                  Handlers handlers);
  DeviceFolderWatch(asio::io_context& context, OwnedFd notifications, Handlers handlers);

 private:
  bool readNotifications();

  OwnedFd notifications_;
  Handlers handlers_;
  std::optional<DescriptorWatch> watch_;  // declared last: stops before the descriptor closes
};

// The device nodes that events are read from: event0, event1, ...
bool isEventNode(const std::string& name);

}  // namespace qc::linux_desktop
