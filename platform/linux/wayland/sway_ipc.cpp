#include "platform/linux/wayland/sway_ipc.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/linux/owned_fd.h"
#include "platform/linux/wayland/wayland_errors.h"

namespace qc::linux_desktop {
namespace {

constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr size_t kHeaderSize = sizeof(kMagic) + 2 * sizeof(uint32_t);
// Events carry the high bit in their type.
constexpr uint32_t kEventBit = 0x80000000u;
// A window manager that does not answer in this time is taken for gone.
constexpr time_t kReplyTimeoutSeconds = 2;

platform::Error ipcError(const std::string& what) {
  return waylandError(
      WaylandErrorCode::noWindowManager,
      "sway IPC: " + what + (errno ? std::string(": ") + std::strerror(errno) : ""));
}

bool sendAll(int fd, const std::string& bytes) {
  for (size_t sent = 0; sent < bytes.size();) {
    const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

bool receiveAll(int fd, char* into, size_t size) {
  for (size_t got = 0; got < size;) {
    const ssize_t n = recv(fd, into + got, size - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

std::string header(uint32_t length, uint32_t type) {
  std::string bytes(kMagic, sizeof(kMagic));
  bytes.append(reinterpret_cast<const char*>(&length), sizeof(length));
  bytes.append(reinterpret_cast<const char*>(&type), sizeof(type));
  return bytes;
}

}  // namespace

platform::Result<SwayConnection> SwayConnection::open() {
  errno = 0;
  const char* path = std::getenv("SWAYSOCK");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (!path || !*path || std::strlen(path) >= sizeof(address.sun_path)) {
    return ipcError("SWAYSOCK names no socket");
  }
  std::strcpy(address.sun_path, path);
  OwnedFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (socket.get() < 0) return ipcError("cannot make a socket");
  const timeval timeout{kReplyTimeoutSeconds, 0};
  setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
  setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
  if (connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    return ipcError(std::string("cannot connect to ") + path);
  }
  return SwayConnection(std::move(socket));
}

platform::Result<std::string> SwayConnection::request(SwayMessage type,
                                                      const std::string& payload) {
  errno = 0;
  const auto code = static_cast<uint32_t>(type);
  if (!sendAll(socket_.get(), header(static_cast<uint32_t>(payload.size()), code) + payload)) {
    return ipcError("cannot send the request");
  }
  auto reply = read();
  if (!reply) return reply.error();
  if (reply->type != code) return ipcError("a reply that is not i3-ipc");
  return std::move(reply->payload);
}

platform::Result<std::string> SwayConnection::readEvent() {
  auto event = read();
  if (!event) return event.error();
  if (!(event->type & kEventBit)) return ipcError("a reply where an event was due");
  return std::move(event->payload);
}

platform::Result<SwayConnection::Message> SwayConnection::read() {
  errno = 0;
  char head[kHeaderSize];
  if (!receiveAll(socket_.get(), head, kHeaderSize)) return ipcError("no reply");
  uint32_t length = 0;
  Message message;
  std::memcpy(&length, head + sizeof(kMagic), sizeof(length));
  std::memcpy(&message.type, head + sizeof(kMagic) + sizeof(length), sizeof(message.type));
  if (std::memcmp(head, kMagic, sizeof(kMagic)) != 0) return ipcError("a reply that is not i3-ipc");
  message.payload.resize(length);
  if (!receiveAll(socket_.get(), message.payload.data(), length)) {
    return ipcError("a reply cut short");
  }
  return message;
}

platform::Result<std::string> swayRequest(SwayMessage type, const std::string& payload) {
  auto connection = SwayConnection::open();
  if (!connection) return connection.error();
  return connection->request(type, payload);
}

}  // namespace qc::linux_desktop
