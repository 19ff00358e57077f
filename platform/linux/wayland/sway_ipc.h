#pragma once

#include <cstdint>
#include <string>

#include "platform/linux/owned_fd.h"
#include "platform/result.h"

namespace qc::linux_desktop {

// i3-ipc message types sway answers.
enum class SwayMessage : uint32_t { subscribe = 2, getTree = 4 };

// A connection to sway's IPC socket (SWAYSOCK). Not thread-safe.
class SwayConnection {
 public:
  static platform::Result<SwayConnection> open();

  // Sends one message and returns the reply's payload, a JSON text.
  platform::Result<std::string> request(SwayMessage type, const std::string& payload = {});
  // After a subscription: the payload of the next event, waiting for it.
  platform::Result<std::string> readEvent();
  // Readable when a message waits.
  int fd() const { return socket_.get(); }

 private:
  explicit SwayConnection(OwnedFd socket) : socket_(std::move(socket)) {}
  struct Message {
    uint32_t type = 0;
    std::string payload;
  };
  platform::Result<Message> read();

  OwnedFd socket_;
};

// Sends one message on a connection of its own and returns the reply's
// payload, a JSON text.
platform::Result<std::string> swayRequest(SwayMessage type, const std::string& payload = {});

}  // namespace qc::linux_desktop
