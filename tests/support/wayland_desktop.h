#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace qc::test {

// A private headless Wayland session for one test program, run as an
// unprivileged user (sway refuses root, and a session bus admits only its
// own user): sway 1.7 with one output HEADLESS-1, a session bus of its own,
// PipeWire with WirePlumber, and the ScreenCast portal (xdg-desktop-portal
// with its wlroots backend, whose source chooser answers HEADLESS-1 without a
// person, or cancels, see chooserCancels). Every file lives in a runtime
// folder of its own, so test programs running at once never meet. The
// destructor stops every process group it started.
class WaylandDesktop {
 public:
  struct Options {
    int width = 1280;
    int height = 720;
    bool portal = true;         // xdg-desktop-portal on the bus
    bool portalBackend = true;  // its wlroots backend, which gives it ScreenCast
  };
  explicit WaylandDesktop(Options options);
  ~WaylandDesktop();
  WaylandDesktop(const WaylandDesktop&) = delete;
  WaylandDesktop& operator=(const WaylandDesktop&) = delete;

  // The session's variables, DISPLAY left out: XDG_RUNTIME_DIR, WAYLAND_DISPLAY,
  // DBUS_SESSION_BUS_ADDRESS, XDG_CURRENT_DESKTOP, XDG_SESSION_TYPE, HOME and
  // XDG_STATE_HOME (a folder of the user's).
  const ChildProcess::Environment& environment() const { return environment_; }
  const std::string& runtimeDir() const { return runtimeDir_; }
  uid_t uid() const { return uid_; }
  gid_t gid() const { return gid_; }

  // Starts a program as the session's user with the session's environment
  // plus the given variables (which may set DISPLAY). The program must be
  // readable by that user: see userCopy.
  std::unique_ptr<ChildProcess> spawn(const std::vector<std::string>& argv,
                                      const ChildProcess::Environment& extra = {}) const;
  // A copy of a file the session's user can execute and read.
  std::string userCopy(const std::string& path) const;
  // A copy of the program the session's user can run: the launcher, and
  // beside it the folder of the program it starts (with the media module),
  // as the build lays them out.
  std::string userCopyOfProgram(const std::string& launcher, const std::string& program) const;
  // A new empty folder owned by the session's user.
  std::string userFolder(const std::string& name) const;

  // From now on the source chooser cancels (prints nothing, exits 1), or
  // chooses HEADLESS-1 again.
  void chooserCancels(bool cancels) const;
  // How often the portal has asked the chooser for a source.
  int chooserRuns() const;

  // What the session's processes wrote on stderr so far, for failure messages.
  std::string logs() const;

 private:
  // Starts a piece of the session, owned (and stopped) by the desktop.
  ChildProcess& startProcess(const std::vector<std::string>& argv,
                             const ChildProcess::Environment& extra = {});
  void waitForBusName(const std::string& name, ChildProcess& owner);
  void writeUserFile(const std::string& path, const std::string& text, mode_t mode) const;

  uid_t uid_ = 0;
  gid_t gid_ = 0;
  std::string runtimeDir_;
  ChildProcess::Environment environment_;
  // Stopped in reverse order of start.
  std::vector<std::unique_ptr<ChildProcess>> processes_;
};

}  // namespace qc::test
