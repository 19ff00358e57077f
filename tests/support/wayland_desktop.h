#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"

struct sd_bus;

namespace qc::test {

// A private headless Wayland session for one test program, run as an
// unprivileged user (sway refuses root, and a session bus admits only its
// own user): a compositor, a session bus of its own, PipeWire with
// WirePlumber and its PulseAudio server (whose default sink is a null sink,
// rec_sink), and the ScreenCast portal. The compositor is sway 1.7
// with one output HEADLESS-1, optionally XWayland, and the portal's wlroots
// backend, whose source chooser answers HEADLESS-1 without a person, or
// cancels (see chooserCancels); or mutter 43 with one virtual monitor and
// the portal's GNOME backend, whose dialog waits for a person (or the
// virtual input of mutter_virtual_input.h); or gnome-shell 43 on mutter,
// whose portal also offers single windows, left in its desktop view (not
// the overview it starts in). Each piece starts once what it
// talks to answers, and the constructor returns once all of them answer.
// Every file and socket lives in a runtime folder of its own, so test
// programs running at once never meet. The destructor stops every process
// group it started.
class WaylandDesktop {
 public:
  enum class Compositor { sway, gnome, gnomeShell };
  struct Options {
    Compositor compositor = Compositor::sway;
    int width = 1280;
    int height = 720;
    bool portal = true;         // xdg-desktop-portal on the bus
    bool portalBackend = true;  // the compositor's backend, which gives it ScreenCast
    bool xwayland = false;      // X11 programs shown through XWayland (sway only)
    // XKB symbols the user's own rules add to the seat's keymap, as
    // "ctrl(nocaps)" (GNOME only).
    std::string keymapSymbols{};
  };
  explicit WaylandDesktop(Options options);
  ~WaylandDesktop();
  WaylandDesktop(const WaylandDesktop&) = delete;
  WaylandDesktop& operator=(const WaylandDesktop&) = delete;

  // The session's variables, DISPLAY left out: XDG_RUNTIME_DIR,
  // PIPEWIRE_RUNTIME_DIR, WAYLAND_DISPLAY, SWAYSOCK (on sway), DBUS_SESSION_BUS_ADDRESS,
  // XDG_CURRENT_DESKTOP, XDG_SESSION_TYPE, HOME and the XDG_*_HOME folders
  // (XDG_STATE_HOME among them, a folder of the user's).
  const ChildProcess::Environment& environment() const { return environment_; }
  // Makes the Wayland, sway, PipeWire and D-Bus clients of this process use
  // the session.
  void useInThisProcess() const;
  const std::string& runtimeDir() const { return runtimeDir_; }
  // XWayland's DISPLAY when the session has one.
  const std::string& xwaylandDisplay() const { return xwaylandDisplay_; }
  Compositor compositor() const { return compositor_; }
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

  // On sway: from now on the source chooser cancels (prints nothing, exits
  // 1), or chooses HEADLESS-1 again.
  void chooserCancels(bool cancels) const;
  // On sway: from now on the source chooser waits, as for a person who never
  // chooses. GNOME's dialog always waits.
  void chooserWaits() const;
  // How often the desktop has asked the user for a source: sway's chooser
  // ran, or GNOME's dialog opened.
  int chooserRuns() const;

  // On GNOME: a grant of a monitor (by default the desktop's own; else as
  // mutter names it, "vendor:product:serial") as the dialog would leave it,
  // put in the portal's permission store under a fresh token, and that token
  // kept for the recorder in the given state folder (its XDG_STATE_HOME,
  // a folder of the session's user), so no dialog shows.
  void grantScreenWithoutDialog(
      const std::string& stateHome,
      const std::string& monitor = "MetaVendor:MetaVirtualMonitor:0x00") const;
  // On GNOME: the same for a window, by its application's .desktop id and
  // its title, kept beside the screen's grant.
  void grantWindowWithoutDialog(const std::string& stateHome, const std::string& desktopId,
                                const std::string& title) const;

  // Runs one sway command (swaymsg); false when sway refused it.
  bool swayCommand(const std::string& command) const;
  // Waits for a recording's first frame (its "Recording started" line). sway
  // copies the screen for a new cast only when it redraws it, so a cast
  // begun over a settled screen would wait for a change: on sway the
  // background, under the windows, changes meanwhile, as a user's screen
  // would.
  bool waitForRecordingStart(ChildProcess& recorder, std::chrono::milliseconds timeout) const;
  // A piece of the session (named as its program: "pipewire", "sway",
  // "xdg-desktop-portal-wlr", ...) dies at once, as in a crash.
  void kill(const std::string& piece);

  // What the session's processes wrote on stderr so far, for failure messages.
  std::string logs() const;

 private:
  // Starts a piece of the session, owned (and stopped) by the desktop.
  ChildProcess& startProcess(const std::vector<std::string>& argv,
                             const ChildProcess::Environment& extra = {});
  // Polls until ready; throws with the logs when the owner exits first or
  // the bound passes.
  void waitUntil(const std::function<bool()>& ready, ChildProcess& owner,
                 const std::string& what) const;
  void waitForBusName(const std::string& name, ChildProcess& owner) const;
  // A client of the session bus.
  std::unique_ptr<sd_bus, void (*)(sd_bus*)> connectToBus() const;
  ChildProcess& startBus();
  void waitForBus(ChildProcess& bus) const;
  void startSway(const Options& options);
  // mutter, or gnome-shell with a system bus of its own.
  void startGnome(const Options& options);
  void leaveStartOverview(ChildProcess& shell) const;
  // A grant in the portal's permission store, its token in tokenFile of the
  // recorder's state folder; the source's data follows its signature.
  void keepGrant(const std::string& stateHome, const std::string& tokenFile, uint32_t sourceType,
                 const char* dataSignature, ...) const;
  // A bus configuration, <name>.conf, for a bus listening at <name>.
  void writeBusConfiguration(const std::string& name) const;
  void startPipeWire();
  void startPortal(bool withBackend);
  // What the pieces of that name wrote on stderr so far.
  std::string pieceLog(const std::string& piece) const;
  void writeUserFile(const std::string& path, const std::string& text, mode_t mode) const;

  Compositor compositor_ = Compositor::sway;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  std::string runtimeDir_;
  std::string xwaylandDisplay_;
  ChildProcess::Environment environment_;
  struct Piece {
    std::string name;  // for the logs
    std::unique_ptr<ChildProcess> process;
  };
  // Stopped in reverse order of start.
  std::vector<Piece> pieces_;
};

}  // namespace qc::test
