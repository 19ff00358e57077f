#include "platform/linux/wayland/portal_request.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/linux/wayland/bus_dictionary.h"
#include "platform/linux/wayland/bus_wait.h"
#include "platform/linux/wayland/portal_failure.h"

namespace qc::linux_desktop {
namespace {

constexpr const char* kScreenCastInterface = "org.freedesktop.portal.ScreenCast";

struct PendingResponse {
  SdBusMessage message;
};

int onResponse(sd_bus_message* message, void* userdata, sd_bus_error*) {
  static_cast<PendingResponse*>(userdata)->message.reset(sd_bus_message_ref(message));
  return 0;
}

std::string describe(const char* what, int status) {
  return std::string(what) + ": " + std::strerror(-status);
}

}  // namespace

std::string portalSenderName(sd_bus* bus) {
  const char* unique = nullptr;
  if (sd_bus_get_unique_name(bus, &unique) < 0 || !unique) return {};
  std::string sender = unique[0] == ':' ? unique + 1 : unique;
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  return sender;
}

std::string newPortalToken() {
  static std::atomic<unsigned> counter{0};
  return "quillory_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
}

platform::Error portalCallError(const char* what, const sd_bus_error& error, int status) {
  const std::string text =
      std::string(what) + ": " + (error.message ? error.message : std::strerror(-status));
  if (sd_bus_error_has_names(&error, SD_BUS_ERROR_SERVICE_UNKNOWN,
                             SD_BUS_ERROR_NAME_HAS_NO_OWNER)) {
    return portalError(PortalFailure::noPortal, text);
  }
  if (sd_bus_error_has_names(&error, SD_BUS_ERROR_UNKNOWN_INTERFACE, SD_BUS_ERROR_UNKNOWN_METHOD,
                             SD_BUS_ERROR_UNKNOWN_PROPERTY)) {
    return portalError(PortalFailure::noScreenCast, text);
  }
  return portalError(PortalFailure::refused, text);
}

platform::Result<SdBusMessage> callPortalRequest(
    sd_bus* bus, const char* method, const std::function<int(sd_bus_message*)>& appendArguments,
    const std::function<int(sd_bus_message*)>& appendOptions, std::chrono::seconds timeout,
    int stopFd) {
  const std::string token = newPortalToken();
  const std::string requestPath =
      std::string(kPortalPath) + "/request/" + portalSenderName(bus) + "/" + token;

  PendingResponse response;
  sd_bus_slot* rawSlot = nullptr;
  int status =
      sd_bus_match_signal(bus, &rawSlot, nullptr, requestPath.c_str(),
                          "org.freedesktop.portal.Request", "Response", onResponse, &response);
  const SdBusSlot slot(rawSlot);
  if (status < 0) return portalError(PortalFailure::refused, describe(method, status));

  sd_bus_message* rawCall = nullptr;
  status = sd_bus_message_new_method_call(bus, &rawCall, kPortalService, kPortalPath,
                                          kScreenCastInterface, method);
  const SdBusMessage call(rawCall);
  if (status >= 0) status = appendArguments(call.get());
  if (status >= 0) status = sd_bus_message_open_container(call.get(), 'a', "{sv}");
  if (status >= 0) status = appendOption(call.get(), "handle_token", token);
  if (status >= 0) status = appendOptions(call.get());
  if (status >= 0) status = sd_bus_message_close_container(call.get());
  if (status < 0) return portalError(PortalFailure::refused, describe(method, status));

  SdBusError error;
  sd_bus_message* rawReply = nullptr;
  status = sd_bus_call(bus, call.get(), 0, error.get(), &rawReply);
  const SdBusMessage reply(rawReply);
  if (status < 0) return portalCallError(method, error.error, status);
  // Portals older than 0.9 choose the request path themselves; then the
  // match above cannot see the answer, so say so instead of waiting.
  const char* returnedPath = nullptr;
  if (sd_bus_message_read(reply.get(), "o", &returnedPath) < 0 || requestPath != returnedPath) {
    return portalError(PortalFailure::refused,
                       std::string(method) + ": the portal answered on an unexpected request path");
  }

  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!response.message) {
    status = sd_bus_process(bus, nullptr);
    if (status < 0) return portalError(PortalFailure::refused, describe(method, status));
    if (status > 0) continue;
    BusWaitEnd end = BusWaitEnd::busReady;
    status = waitForBus(bus, stopFd, deadline, end);
    if (status < 0) return portalError(PortalFailure::refused, describe(method, status));
    if (end == BusWaitEnd::stopped) {
      return portalError(PortalFailure::stopped,
                         std::string(method) + ": stopped before the portal answered");
    }
    if (end == BusWaitEnd::deadline) {
      return portalError(PortalFailure::refused,
                         std::string(method) + ": the portal did not answer");
    }
  }

  uint32_t code = 2;
  status = sd_bus_message_read(response.message.get(), "u", &code);
  if (status < 0) return portalError(PortalFailure::refused, describe(method, status));
  if (code == 1) {
    return portalError(PortalFailure::cancelled, std::string(method) + ": cancelled by the user");
  }
  if (code != 0) {
    return portalError(PortalFailure::refused, std::string(method) +
                                                   ": the portal ended the request (response " +
                                                   std::to_string(code) + ")");
  }
  return std::move(response.message);
}

}  // namespace qc::linux_desktop
