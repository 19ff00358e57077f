#include "platform/linux/x11/x11_desktop_session.h"

#include "platform/linux/x11/guarded_x11_connection.h"

namespace qc::linux_desktop {
namespace {

class X11DesktopSession : public platform::DesktopSession {
 public:
  void connect() override {
    connection_.with([](Display*) {});
  }

  std::string description() override {
    std::string name;
    connection_.with([&](Display* display) { name = DisplayString(display); });
    return "X11 display " + name;
  }

 private:
  GuardedX11Connection connection_;
};

}  // namespace

std::unique_ptr<platform::DesktopSession> makeX11DesktopSession() {
  return std::make_unique<X11DesktopSession>();
}

}  // namespace qc::linux_desktop
