#include "support/mutter_virtual_input.h"

#include <systemd/sd-bus.h>

#include <cstdarg>
#include <cstdlib>
#include <stdexcept>

namespace qc::test {
namespace {

constexpr const char* kRemoteDesktop = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* kRemoteSession = "org.gnome.Mutter.RemoteDesktop.Session";
constexpr const char* kScreenCast = "org.gnome.Mutter.ScreenCast";
constexpr uint32_t kLeftButton = 0x110;  // BTN_LEFT

struct Reply {
  sd_bus_message* message = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  ~Reply() {
    sd_bus_message_unref(message);
    sd_bus_error_free(&error);
  }
  void check(int status, const std::string& what) const {
    if (status < 0) {
      throw std::runtime_error("mutter refused " + what + ": " +
                               (error.message ? error.message : "no answer"));
    }
  }
  std::string path(const std::string& what) const {
    const char* text = nullptr;
    check(sd_bus_message_read(message, "o", &text), what);
    return text;
  }
};

}  // namespace

void MutterVirtualInput::BusDeleter::operator()(sd_bus* bus) const {
  sd_bus_flush_close_unref(bus);
}

MutterVirtualInput::MutterVirtualInput(const std::string& busAddress) {
  sd_bus* raw = nullptr;
  sd_bus_new(&raw);
  bus_.reset(raw);
  sd_bus_set_address(raw, busAddress.c_str());
  sd_bus_set_bus_client(raw, 1);
  if (sd_bus_start(raw) < 0) throw std::runtime_error("cannot connect to " + busAddress);

  Reply created;
  created.check(
      sd_bus_call_method(raw, kRemoteDesktop, "/org/gnome/Mutter/RemoteDesktop", kRemoteDesktop,
                         "CreateSession", &created.error, &created.message, ""),
      "CreateSession");
  sessionPath_ = created.path("CreateSession");
  char* id = nullptr;
  Reply idReply;
  idReply.check(sd_bus_get_property_string(raw, kRemoteDesktop, sessionPath_.c_str(),
                                           kRemoteSession, "SessionId", &idReply.error, &id),
                "SessionId");
  const std::string sessionId = id;
  free(id);

  // Absolute positions are given on a stream; this one is never consumed.
  Reply cast;
  cast.check(sd_bus_call_method(raw, kScreenCast, "/org/gnome/Mutter/ScreenCast", kScreenCast,
                                "CreateSession", &cast.error, &cast.message, "a{sv}", 1,
                                "remote-desktop-session-id", "s", sessionId.c_str()),
             "ScreenCast.CreateSession");
  const std::string castPath = cast.path("ScreenCast.CreateSession");
  Reply stream;
  // An empty connector names the primary monitor.
  stream.check(
      sd_bus_call_method(raw, kScreenCast, castPath.c_str(), "org.gnome.Mutter.ScreenCast.Session",
                         "RecordMonitor", &stream.error, &stream.message, "sa{sv}", "", 0),
      "RecordMonitor");
  streamPath_ = stream.path("RecordMonitor");
  callSession("Start", "");
}

MutterVirtualInput::~MutterVirtualInput() {
  sd_bus_call_method(bus_.get(), kRemoteDesktop, sessionPath_.c_str(), kRemoteSession, "Stop",
                     nullptr, nullptr, "");
}

void MutterVirtualInput::callSession(const char* method, const char* signature, ...) {
  Reply reply;
  sd_bus_message* call = nullptr;
  int status = sd_bus_message_new_method_call(bus_.get(), &call, kRemoteDesktop,
                                              sessionPath_.c_str(), kRemoteSession, method);
  if (status >= 0) {
    va_list arguments;
    va_start(arguments, signature);
    status = sd_bus_message_appendv(call, signature, arguments);
    va_end(arguments);
  }
  if (status >= 0) status = sd_bus_call(bus_.get(), call, 0, &reply.error, &reply.message);
  sd_bus_message_unref(call);
  reply.check(status, method);
}

void MutterVirtualInput::moveTo(double x, double y) {
  callSession("NotifyPointerMotionAbsolute", "sdd", streamPath_.c_str(), x, y);
}

void MutterVirtualInput::button(bool pressed) {
  callSession("NotifyPointerButton", "ib", int32_t(kLeftButton), int(pressed));
}

void MutterVirtualInput::click(double x, double y) {
  moveTo(x, y);
  button(true);
  button(false);
}

void MutterVirtualInput::key(uint32_t code, bool pressed) {
  callSession("NotifyKeyboardKeycode", "ub", code, int(pressed));
}

void MutterVirtualInput::tap(uint32_t code) {
  key(code, true);
  key(code, false);
}

void MutterVirtualInput::shareTheMonitorInTheDialog(int width, int height) {
  click(width / 2, height / 2 + 25);
  click(width / 2 + 212, height / 2 - 128);
}

}  // namespace qc::test
