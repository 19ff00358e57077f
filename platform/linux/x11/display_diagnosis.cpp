#include "platform/linux/x11/display_diagnosis.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/linux/owned_fd.h"

namespace qc::linux_desktop {
namespace {

// A server that accepts the connection but never answers its setup is as
// good as unreachable.
constexpr int kAnswerWaitMs = 2000;

struct DisplayAddress {
  std::string host;  // empty, or "unix": this machine's socket
  int number = 0;
};

// "[host]:number[.screen]"; none for anything else.
std::optional<DisplayAddress> parseDisplayName(const std::string& name) {
  const size_t colon = name.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  DisplayAddress address{name.substr(0, colon), 0};
  const char* digits = name.c_str() + colon + 1;
  char* end = nullptr;
  errno = 0;
  const long number = std::strtol(digits, &end, 10);
  if (end == digits || errno != 0 || number < 0 || number > 65535 - 6000 ||
      (*end != '\0' && *end != '.')) {
    return std::nullopt;
  }
  address.number = static_cast<int>(number);
  return address;
}

OwnedFd connectLocal(int number) {
  const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
  // The abstract name the X servers of Linux listen on first, then the file.
  for (const bool abstract : {true, false}) {
    OwnedFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return fd;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const socklen_t length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0) return fd;
  }
  return OwnedFd();
}

OwnedFd connectTcp(const std::string& host, int number) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(6000 + number).c_str(), &hints, &found) != 0) {
    return OwnedFd();
  }
  OwnedFd connected;
  for (const addrinfo* at = found; at && !connected.valid(); at = at->ai_next) {
    OwnedFd fd(::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol));
    if (fd.valid() && ::connect(fd.get(), at->ai_addr, at->ai_addrlen) == 0) {
      connected = std::move(fd);
    }
  }
  ::freeaddrinfo(found);
  return connected;
}

bool readExactly(int fd, void* buffer, size_t size) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  for (size_t got = 0; got < size;) {
    pollfd watched{fd, POLLIN, 0};
    if (::poll(&watched, 1, kAnswerWaitMs) <= 0) return false;
    const ssize_t n = ::read(fd, bytes + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += size_t(n);
  }
  return true;
}

struct SetupAnswer {
  bool accepted = false;
  std::string reason;  // the server's, when it turned the connection away
};

// The server's answer to a connection setup without credentials.
std::optional<SetupAnswer> askWithoutCredentials(int fd) {
  // Byte order 'l', protocol 11.0, no authorisation protocol name or data.
  const unsigned char request[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  if (::send(fd, request, sizeof request, MSG_NOSIGNAL) != ssize_t(sizeof request)) {
    return std::nullopt;
  }
  unsigned char header[8];
  if (!readExactly(fd, header, sizeof header)) return std::nullopt;
  SetupAnswer answer;
  answer.accepted = header[0] == 1;
  if (answer.accepted) return answer;
  const size_t extra = size_t(header[6] | header[7] << 8) * 4;
  std::string text(extra, '\0');
  if (!readExactly(fd, text.data(), text.size())) return std::nullopt;
  // Failed: the reason's length is the second byte; Authenticate: up to the padding.
  text.resize(header[0] == 0 ? std::min<size_t>(header[1], text.size()) : text.find('\0'));
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  answer.reason = text;
  return answer;
}

std::string authorityFile() {
  if (const char* file = std::getenv("XAUTHORITY"); file && *file) {
    return std::string("XAUTHORITY=") + file;
  }
  const char* home = std::getenv("HOME");
  return std::string("XAUTHORITY unset, so ") + (home ? home : "") + "/.Xauthority";
}

}  // namespace

std::string whyDisplayCannotBeOpened() {
  const char* variable = std::getenv("DISPLAY");
  if (!variable || !*variable) {
    return "DISPLAY is not set; set it to the X display to record, such as :0";
  }
  const std::string name = variable;
  const auto address = parseDisplayName(name);
  if (!address) {
    return "DISPLAY=" + name + " is not an X display name; set it to one such as :0";
  }
  const bool local = address->host.empty() || address->host == "unix";
  const OwnedFd fd =
      local ? connectLocal(address->number) : connectTcp(address->host, address->number);
  const std::string where = "The X display " + name;
  if (!fd.valid()) {
    return where + " is unreachable: no X server listens at " +
           (local ? "/tmp/.X11-unix/X" + std::to_string(address->number)
                  : address->host + " port " + std::to_string(6000 + address->number)) +
           "; start it, or set DISPLAY to a display that runs";
  }
  const auto answer = askWithoutCredentials(fd.get());
  if (!answer) {
    return where +
           " is unreachable: its server does not answer; restart it, or set DISPLAY to "
           "a display that runs";
  }
  if (answer->accepted) {
    return where + " refused this program's connection; see the X server's log";
  }
  // The setup without credentials says only that some are required; this
  // program's own came from the authority file.
  if (answer->reason.find("uthoriz") != std::string::npos) {
    return where + " refused this program as unauthorised: its server takes none of the " +
           "credentials in " + authorityFile() + "; set XAUTHORITY to that display's " +
           "authority file";
  }
  return where + " refused the connection (" + answer->reason + "); see the X server's log";
}

}  // namespace qc::linux_desktop
