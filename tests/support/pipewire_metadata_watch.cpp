#include "support/pipewire_metadata_watch.h"

#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <stdexcept>

namespace qc::test {
namespace {

template <typename T, void (*Destroy)(T*)>
struct Deleter {
  void operator()(T* object) const { Destroy(object); }
};

void destroyProxy(pw_registry* registry) {
  pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
}

void disconnect(pw_core* core) {
  pw_core_disconnect(core);
}

void destroyLoop(pw_loop* loop) {
  pw_loop_leave(loop);
  pw_loop_destroy(loop);
}

// A connected stream socket to the path; -1 when nothing listens there.
int connectTo(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return -1;
  std::strcpy(address.sun_path, path.c_str());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

struct PipeWireMetadataWatch::Connection {
  std::unique_ptr<pw_loop, Deleter<pw_loop, destroyLoop>> loop;
  std::unique_ptr<pw_context, Deleter<pw_context, pw_context_destroy>> context;
  std::unique_ptr<pw_core, Deleter<pw_core, disconnect>> core;
  std::unique_ptr<pw_registry, Deleter<pw_registry, destroyProxy>> registry;
  spa_hook listener{};
  std::set<std::string> metadataNames;
};

namespace {

void onGlobal(void* data, uint32_t, uint32_t, const char* type, uint32_t, const spa_dict* props) {
  auto& names = *static_cast<std::set<std::string>*>(data);
  const char* name = props ? spa_dict_lookup(props, PW_KEY_METADATA_NAME) : nullptr;
  if (name && std::strcmp(type, PW_TYPE_INTERFACE_Metadata) == 0) names.insert(name);
}

}  // namespace

PipeWireMetadataWatch::PipeWireMetadataWatch(const std::string& socketPath)
    : connection_(std::make_unique<Connection>()) {
  pw_init(nullptr, nullptr);
  Connection& c = *connection_;
  c.loop.reset(pw_loop_new(nullptr));
  pw_loop_enter(c.loop.get());
  c.context.reset(pw_context_new(c.loop.get(), nullptr, 0));
  const int fd = connectTo(socketPath);
  // The core takes the descriptor, also when it fails.
  if (fd >= 0) c.core.reset(pw_context_connect_fd(c.context.get(), fd, nullptr, 0));
  if (!c.core) throw std::runtime_error("PipeWire does not accept on " + socketPath);
  c.registry.reset(pw_core_get_registry(c.core.get(), PW_VERSION_REGISTRY, 0));
  static const pw_registry_events events = [] {
    pw_registry_events e{};
    e.version = PW_VERSION_REGISTRY_EVENTS;
    e.global = onGlobal;
    return e;
  }();
  pw_registry_add_listener(c.registry.get(), &c.listener, &events, &c.metadataNames);
}

PipeWireMetadataWatch::~PipeWireMetadataWatch() = default;

bool PipeWireMetadataWatch::lists(const std::string& name) {
  while (pw_loop_iterate(connection_->loop.get(), 0) > 0) {
  }
  return connection_->metadataNames.count(name) > 0;
}

bool socketAccepts(const std::string& path) {
  const int fd = connectTo(path);
  if (fd < 0) return false;
  close(fd);
  return true;
}

}  // namespace qc::test
