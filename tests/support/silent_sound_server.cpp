#include "support/silent_sound_server.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>

namespace qc::test {

SilentSoundServer::SilentSoundServer(std::string path) : path_(std::move(path)) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path_.size() >= sizeof(address.sun_path)) return;
  std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path_.c_str());
  listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) return;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(listener_, 8) != 0) {
    close(listener_);
    listener_ = -1;
  }
}

SilentSoundServer::~SilentSoundServer() {
  if (listener_ < 0) return;
  close(listener_);
  unlink(path_.c_str());
}

}  // namespace qc::test
