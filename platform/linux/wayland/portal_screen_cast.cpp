#include "platform/linux/wayland/portal_screen_cast.h"

#include <fcntl.h>

#include <cstring>

#include "platform/linux/wayland/bus_dictionary.h"
#include "platform/linux/wayland/bus_wait.h"
#include "platform/linux/wayland/portal_failure.h"
#include "platform/linux/wayland/portal_request.h"
#include "platform/process_notices.h"

namespace qc::linux_desktop {
namespace {

constexpr const char* kScreenCastInterface = "org.freedesktop.portal.ScreenCast";
constexpr uint32_t kSourceMonitor = 1;
constexpr uint32_t kSourceWindow = 2;
constexpr uint32_t kCursorHidden = 1;
constexpr uint32_t kCursorMetadata = 4;
constexpr uint32_t kPersistUntilRevoked = 2;
// Restore tokens and persist_mode came with version 4 of the interface.
constexpr uint32_t kFirstPersistingVersion = 4;
// The portal's own steps answer at once; the selection may wait for a person.
constexpr auto kStepTimeout = std::chrono::seconds(30);
constexpr auto kSelectionTimeout = std::chrono::minutes(10);

platform::Result<SdBus> openSessionBus() {
  sd_bus* raw = nullptr;
  const int status = sd_bus_open_user(&raw);
  SdBus bus(raw);
  if (status < 0) {
    return portalError(PortalFailure::noSessionBus,
                       std::string("no D-Bus session bus: ") + std::strerror(-status));
  }
  return bus;
}

platform::Result<uint32_t> screenCastProperty(sd_bus* bus, const char* name) {
  SdBusError error;
  uint32_t value = 0;
  const int status = sd_bus_get_property_trivial(
      bus, kPortalService, kPortalPath, kScreenCastInterface, name, error.get(), 'u', &value);
  // GDBus answers a Get on an interface it does not export with InvalidArgs.
  if (status < 0 && sd_bus_error_has_name(error.get(), SD_BUS_ERROR_INVALID_ARGS)) {
    return portalError(PortalFailure::noScreenCast, error.error.message);
  }
  if (status < 0) return portalCallError(kScreenCastInterface, error.error, status);
  return value;
}

platform::Error malformed(const char* what) {
  return portalError(PortalFailure::refused,
                     std::string(what) + ": malformed answer of the portal");
}

// One entry of the Start response's streams: (u a{sv}).
int readStream(sd_bus_message* message, ScreenCastStream& stream) {
  int status = sd_bus_message_read(message, "u", &stream.nodeId);
  if (status < 0) return status;
  return readDictionary(message, [&](const std::string& key) {
    int32_t a = 0, b = 0;
    if (key == "position" && sd_bus_message_read(message, "v", "(ii)", &a, &b) >= 0) {
      stream.x = a;
      stream.y = b;
      return true;
    }
    if (key == "size" && sd_bus_message_read(message, "v", "(ii)", &a, &b) >= 0) {
      stream.width = a;
      stream.height = b;
      return true;
    }
    if (key == "source_type")
      return sd_bus_message_read(message, "v", "u", &stream.sourceType) >= 0;
    return false;
  });
}

int readStreams(sd_bus_message* message, std::vector<ScreenCastStream>& streams) {
  int status = sd_bus_message_enter_container(message, 'v', "a(ua{sv})");
  if (status >= 0) status = sd_bus_message_enter_container(message, 'a', "(ua{sv})");
  while (status >= 0 && (status = sd_bus_message_enter_container(message, 'r', "ua{sv}")) > 0) {
    ScreenCastStream stream;
    status = readStream(message, stream);
    if (status >= 0) status = sd_bus_message_exit_container(message);
    streams.push_back(stream);
  }
  if (status >= 0) status = sd_bus_message_exit_container(message);
  if (status >= 0) status = sd_bus_message_exit_container(message);
  return status;
}

int onSessionClosed(sd_bus_message*, void* userdata, sd_bus_error*) {
  *static_cast<bool*>(userdata) = true;
  return 0;
}

}  // namespace

platform::Result<void> probeScreenCastPortal() {
  auto bus = openSessionBus();
  if (!bus) return bus.error();
  auto version = screenCastProperty(bus->get(), "version");
  if (!version) return version.error();
  return {};
}

platform::Result<bool> screenCastOffersWindows() {
  auto bus = openSessionBus();
  if (!bus) return bus.error();
  auto types = screenCastProperty(bus->get(), "AvailableSourceTypes");
  if (!types) return types.error();
  return (*types & kSourceWindow) != 0;
}

struct PortalScreenCast::Started {};

PortalScreenCast::PortalScreenCast(const Started&, SdBus bus, std::string sessionPath)
    : bus_(std::move(bus)), sessionPath_(std::move(sessionPath)) {}

PortalScreenCast::~PortalScreenCast() {
  if (closed_) return;
  // Sent, not waited for: a backend still showing its dialog answers only
  // once the dialog ends. Closing the bus flushes it out.
  sd_bus_call_method_async(bus_.get(), nullptr, kPortalService, sessionPath_.c_str(),
                           "org.freedesktop.portal.Session", "Close", nullptr, nullptr, "");
}

platform::Result<void> PortalScreenCast::watchClosed() {
  sd_bus_slot* raw = nullptr;
  const int status =
      sd_bus_match_signal(bus_.get(), &raw, nullptr, sessionPath_.c_str(),
                          "org.freedesktop.portal.Session", "Closed", onSessionClosed, &closed_);
  closedMatch_.reset(raw);
  if (status < 0) {
    return portalError(PortalFailure::refused,
                       std::string("cannot watch the session: ") + std::strerror(-status));
  }
  return {};
}

platform::Result<std::unique_ptr<PortalScreenCast>> PortalScreenCast::start(
    const RestoreTokenStore& tokens, int stopFd) {
  auto bus = openSessionBus();
  if (!bus) return bus.error();
  const auto version = screenCastProperty(bus->get(), "version");
  if (!version) return version.error();
  const auto cursorModes = screenCastProperty(bus->get(), "AvailableCursorModes");
  const bool cursorMetadata = cursorModes && (cursorModes.value() & kCursorMetadata);

  auto created = callPortalRequest(
      bus->get(), "CreateSession", [](sd_bus_message*) { return 0; },
      [](sd_bus_message* m) { return appendOption(m, "session_handle_token", newPortalToken()); },
      kStepTimeout, stopFd);
  if (!created) return created.error();
  std::string sessionPath;
  if (readDictionary(created->get(),
                     [&](const std::string& key) {
                       const char* path = nullptr;
                       if (key != "session_handle" ||
                           sd_bus_message_read(created->get(), "v", "s", &path) < 0) {
                         return false;
                       }
                       sessionPath = path;
                       return true;
                     }) < 0 ||
      sessionPath.empty()) {
    return malformed("CreateSession");
  }
  // From here on the session is ours to close, whatever fails.
  auto cast = std::make_unique<PortalScreenCast>(Started{}, std::move(*bus), sessionPath);
  cast->cursorAsMetadata_ = cursorMetadata;
  if (auto watched = cast->watchClosed(); !watched) return watched.error();
  sd_bus* connection = cast->bus_.get();

  const std::optional<std::string> storedToken = tokens.load();
  auto selected = callPortalRequest(
      connection, "SelectSources",
      [&](sd_bus_message* m) { return sd_bus_message_append(m, "o", sessionPath.c_str()); },
      [&](sd_bus_message* m) {
        const bool window = tokens.grant() == RestoreTokenStore::Grant::window;
        int status = appendOption(m, "types", window ? kSourceWindow : kSourceMonitor);
        if (status >= 0) status = appendOption(m, "multiple", false);
        if (status >= 0 && cursorModes) {
          status = appendOption(m, "cursor_mode", cursorMetadata ? kCursorMetadata : kCursorHidden);
        }
        if (version.value() >= kFirstPersistingVersion) {
          if (status >= 0) status = appendOption(m, "persist_mode", kPersistUntilRevoked);
          if (status >= 0 && storedToken) status = appendOption(m, "restore_token", *storedToken);
        }
        return status;
      },
      kStepTimeout, stopFd);
  if (!selected) return selected.error();

  auto started = callPortalRequest(
      connection, "Start",
      [&](sd_bus_message* m) { return sd_bus_message_append(m, "os", sessionPath.c_str(), ""); },
      [](sd_bus_message*) { return 0; }, kSelectionTimeout, stopFd);
  if (!started) return started.error();
  std::optional<std::string> freshToken;
  if (readDictionary(started->get(), [&](const std::string& key) {
        if (key == "streams") return readStreams(started->get(), cast->streams_) >= 0;
        const char* token = nullptr;
        if (key != "restore_token" || sd_bus_message_read(started->get(), "v", "s", &token) < 0) {
          return false;
        }
        freshToken = token;
        return true;
      }) < 0) {
    return malformed("Start");
  }
  if (cast->streams_.empty()) {
    return portalError(PortalFailure::refused, "Start: the portal selected no screen");
  }
  // The grant outlives the session only through the token; a store that
  // cannot keep it still lets this recording go on.
  if (freshToken) {
    if (auto saved = tokens.save(*freshToken); !saved) {
      platform::reportProcessNotice("warning: the screen-cast grant cannot be kept (" +
                                    saved.error().description + ")");
    }
  }
  return cast;
}

platform::Result<OwnedFd> PortalScreenCast::openPipeWireRemote() {
  sd_bus_message* raw = nullptr;
  SdBusError error;
  int status = sd_bus_call_method(bus_.get(), kPortalService, kPortalPath, kScreenCastInterface,
                                  "OpenPipeWireRemote", error.get(), &raw, "oa{sv}",
                                  sessionPath_.c_str(), 0);
  const SdBusMessage reply(raw);
  if (status < 0) return portalCallError("OpenPipeWireRemote", error.error, status);
  int fd = -1;
  status = sd_bus_message_read(reply.get(), "h", &fd);
  if (status < 0) return malformed("OpenPipeWireRemote");
  // The message owns the descriptor it carries.
  OwnedFd own(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
  if (!own.valid()) {
    return portalError(PortalFailure::refused,
                       std::string("OpenPipeWireRemote: ") + std::strerror(errno));
  }
  return own;
}

bool PortalScreenCast::closedByDesktop() {
  while (!closed_ && sd_bus_process(bus_.get(), nullptr) > 0) {
  }
  return closed_;
}

platform::Result<bool> PortalScreenCast::waitUntilClosed(int stopFd) {
  for (;;) {
    if (closedByDesktop()) return true;
    BusWaitEnd end = BusWaitEnd::busReady;
    const int status =
        waitForBus(bus_.get(), stopFd, std::chrono::steady_clock::time_point::max(), end);
    if (status < 0) {
      return portalError(
          PortalFailure::refused,
          std::string("the screen-cast session cannot be watched: ") + std::strerror(-status));
    }
    if (end == BusWaitEnd::stopped) return false;
  }
}

}  // namespace qc::linux_desktop
