#pragma once

#include <systemd/sd-bus.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/linux/wayland/sd_bus_handles.h"
#include "platform/result.h"

namespace qc::linux_desktop {

inline constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";

// The bus's unique name as the portal puts it in object paths: ":1.42" is
// "1_42".
std::string portalSenderName(sd_bus* bus);

// A fresh token for handle_token or session_handle_token options.
std::string newPortalToken();

// Calls a ScreenCast method that answers through a Request object, and waits
// for that answer. The Response signal is subscribed on the request path the
// call's handle_token predicts before the call is sent, so a fast answer is
// never missed. appendArguments appends what precedes the option dictionary;
// appendOptions adds entries to it (handle_token is added here). On success
// the message's read position is at the response's result dictionary.
// Errors are PortalFailure errors: cancelled for response 1, stopped when
// stopFd (unless -1) becomes readable first, refused for the others and for
// no answer within the timeout.
platform::Result<SdBusMessage> callPortalRequest(
    sd_bus* bus, const char* method, const std::function<int(sd_bus_message*)>& appendArguments,
    const std::function<int(sd_bus_message*)>& appendOptions, std::chrono::seconds timeout,
    int stopFd);

// The failure a failed method call stands for: the portal missing from the
// bus, the interface missing from the portal, or a refusal.
platform::Error portalCallError(const char* what, const sd_bus_error& error, int status);

}  // namespace qc::linux_desktop
