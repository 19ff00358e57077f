#include "support/wayland_desktop.h"

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <systemd/sd-id128.h>
#include <unistd.h>

#include <cstdarg>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/pipewire_metadata_watch.h"

namespace qc::test {
namespace {

using namespace std::chrono_literals;

// The account the sessions run as; made on first use.
constexpr const char* kUser = "qc-wayland";
// Start-up takes under a second on a quiet machine; this is the bound for a
// machine under heavy load, not a pause.
constexpr auto kStartTimeout = 30s;
constexpr auto kPollInterval = 5ms;
constexpr const char* kScreencopyShim = QC_SCREENCOPY_SHIM;
// What xdg-desktop-portal-gnome 43 writes each time it opens its dialog.
constexpr const char* kGnomeDialogShown = "Failed to associate portal window with parent window";

passwd* sessionUser() {
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (passwd* user = getpwnam(kUser)) return user;
    // Concurrent test programs may race to create it; the loser sees it next time.
    ChildProcess add({"useradd", "--system", "--no-create-home", "--home-dir", "/nonexistent",
                      "--shell", "/usr/sbin/nologin", kUser});
    add.waitForExit(30s);
  }
  throw std::runtime_error(std::string("cannot create the user ") + kUser);
}

bool nameHasOwner(sd_bus* bus, const std::string& name) {
  sd_bus_message* reply = nullptr;
  int owned = 0;
  if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus", "NameHasOwner", nullptr, &reply, "s",
                         name.c_str()) >= 0) {
    sd_bus_message_read(reply, "b", &owned);
  }
  sd_bus_message_unref(reply);
  return owned;
}

bool offersScreenCast(sd_bus* bus) {
  uint32_t version = 0;
  return sd_bus_get_property_trivial(
             bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
             "org.freedesktop.portal.ScreenCast", "version", nullptr, 'u', &version) >= 0;
}

void closeBus(sd_bus* bus) {
  sd_bus_flush_close_unref(bus);
}

}  // namespace

WaylandDesktop::WaylandDesktop(Options options) : compositor_(options.compositor) {
  const passwd* user = sessionUser();
  uid_ = user->pw_uid;
  gid_ = user->pw_gid;
  char pattern[] = "/tmp/qc-wayland-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  runtimeDir_ = pattern;
  if (chown(runtimeDir_.c_str(), uid_, gid_) != 0) throw std::runtime_error("chown failed");
  for (const char* folder : {"config", "data", "state", "cache", "portals"}) userFolder(folder);
  const std::string& rt = runtimeDir_;
  const bool sway = compositor_ == Compositor::sway;
  environment_ = {{"HOME", rt},
                  {"XDG_RUNTIME_DIR", rt},
                  {"XDG_CONFIG_HOME", rt + "/config"},
                  {"XDG_DATA_HOME", rt + "/data"},
                  {"XDG_STATE_HOME", rt + "/state"},
                  {"XDG_CACHE_HOME", rt + "/cache"},
                  {"PIPEWIRE_RUNTIME_DIR", rt},
                  {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + rt + "/bus"},
                  {"XDG_CURRENT_DESKTOP", sway ? "sway" : "GNOME"},
                  {"XDG_SESSION_TYPE", "wayland"}};
  if (sway) environment_["SWAYSOCK"] = rt + "/sway-ipc.sock";

  // No service files: nothing is started on demand, so a portal is on the
  // bus only when started here. Any user may connect, so this process can
  // watch for names; the programs themselves run as the session's user.
  writeBusConfiguration("bus");
  if (sway) {
    startSway(options);
  } else {
    startGnome(options);
  }
  if (options.portal) startPortal(options.portalBackend);
}

void WaylandDesktop::startSway(const Options& options) {
  const std::string& rt = runtimeDir_;
  userFolder("config/xdg-desktop-portal-wlr");
  writeUserFile(rt + "/sway.conf",
                "output HEADLESS-1 mode --custom " + std::to_string(options.width) + "x" +
                    std::to_string(options.height) +
                    " position 0 0\n"
                    "default_border none\nxwayland " +
                    (options.xwayland ? "enable" : "disable") +
                    "\n"
                    // Runs once the outputs, the IPC socket and XWayland exist;
                    // names the sockets sway chose.
                    "exec sh -c 'echo $WAYLAND_DISPLAY $DISPLAY > " +
                    rt + "/sway-ready.new && mv " + rt + "/sway-ready.new " + rt + "/sway-ready'\n",
                0644);
  writeUserFile(rt + "/chooser.sh",
                "#!/bin/sh\necho run >> " + rt + "/chooser.log\n[ -e " + rt +
                    "/chooser-cancels ] && exit 1\n[ -e " + rt +
                    "/chooser-waits ] && exec sleep 600\necho HEADLESS-1\n",
                0755);
  writeUserFile(rt + "/config/xdg-desktop-portal-wlr/config",
                "[screencast]\nchooser_type=simple\nchooser_cmd=" + rt + "/chooser.sh\n", 0644);
  if (options.portalBackend) {
    std::filesystem::copy_file("/usr/share/xdg-desktop-portal/portals/wlr.portal",
                               rt + "/portals/wlr.portal");
  }

  // Each piece starts once what it talks to answers: WirePlumber gives up
  // when PipeWire refuses it, PipeWire's portal module when there is no bus,
  // the portal backend without sway and PipeWire, the portal without its
  // backend. Only sway needs nobody.
  ChildProcess& bus = startBus();
  ChildProcess& sway = startProcess(
      {"sway", "-c", rt + "/sway.conf"},
      {{"WLR_BACKENDS", "headless"}, {"WLR_RENDERER", "pixman"}, {"WLR_LIBINPUT_NO_DEVICES", "1"}});
  waitForBus(bus);
  startPipeWire();
  waitUntil([&] { return std::filesystem::exists(rt + "/sway-ready"); }, sway, "sway");
  std::ifstream(rt + "/sway-ready") >> environment_["WAYLAND_DISPLAY"] >> xwaylandDisplay_;
}

void WaylandDesktop::startGnome(const Options& options) {
  const std::string& rt = runtimeDir_;
  if (options.portalBackend) {
    std::filesystem::copy_file("/usr/share/xdg-desktop-portal/portals/gnome.portal",
                               rt + "/portals/gnome.portal");
  }
  // The compositor needs the bus as it starts (it serves its screen casts and
  // virtual input there), then starts as PipeWire does.
  waitForBus(startBus());
  environment_["WAYLAND_DISPLAY"] = "wayland-0";
  // Mutter asks libxkbcommon for a US layout without options, and looks in
  // the user's folder for rules first.
  if (!options.keymapSymbols.empty()) {
    userFolder("config/xkb/rules");
    writeUserFile(rt + "/config/xkb/rules/evdev",
                  "! include %S/evdev\n\n! model = symbols\n  * = +" + options.keymapSymbols + "\n",
                  0644);
  }
  const bool shell = compositor_ == Compositor::gnomeShell;
  ChildProcess::Environment shellEnvironment;
  if (shell) {
    // The shell looks for logind on the system bus and stops when it cannot
    // ask it: an empty bus of its own answers that there is none. No
    // accessibility bus, no dconf: none runs here.
    writeBusConfiguration("system-bus");
    waitForBus(startProcess({"dbus-daemon", "--nofork", "--print-address=1",
                             "--config-file=" + rt + "/system-bus.conf"}));
    shellEnvironment = {{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + rt + "/system-bus"},
                        {"NO_AT_BRIDGE", "1"},
                        {"GSETTINGS_BACKEND", "memory"}};
  }
  ChildProcess& compositor =
      startProcess({shell ? "gnome-shell" : "mutter", "--headless", "--wayland", "--no-x11",
                    "--wayland-display=wayland-0", "--virtual-monitor",
                    std::to_string(options.width) + "x" + std::to_string(options.height)},
                   shellEnvironment);
  startPipeWire();
  waitUntil([&] { return socketAccepts(rt + "/wayland-0"); }, compositor, "the compositor");
  waitForBusName("org.gnome.Mutter.ScreenCast", compositor);
  waitForBusName("org.gnome.Mutter.RemoteDesktop", compositor);
  // The portal's backend lists windows through the shell's introspection.
  if (shell) {
    waitForBusName("org.gnome.Shell.Introspect", compositor);
    leaveStartOverview(compositor);
  }
}

void WaylandDesktop::leaveStartOverview(ChildProcess& shell) const {
  // The shell starts in its overview, where a window neither takes clicks
  // nor keys: once it shows, it is left, as a person would with Escape.
  const auto bus = connectToBus();
  const auto overviewActive = [&] {
    int active = 0;
    return sd_bus_get_property_trivial(bus.get(), "org.gnome.Shell", "/org/gnome/Shell",
                                       "org.gnome.Shell", "OverviewActive", nullptr, 'b',
                                       &active) >= 0 &&
           active;
  };
  waitUntil(overviewActive, shell, "the shell's overview");
  waitUntil(
      [&] {
        sd_bus_set_property(bus.get(), "org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell",
                            "OverviewActive", nullptr, "b", 0);
        return !overviewActive();
      },
      shell, "the shell's overview to close");
}

void WaylandDesktop::writeBusConfiguration(const std::string& name) const {
  writeUserFile(runtimeDir_ + "/" + name + ".conf",
                "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig><type>session</type><listen>unix:path=" +
                    runtimeDir_ + "/" + name +
                    "</listen>"
                    "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
                    "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                    "</policy></busconfig>\n",
                0644);
}

WaylandDesktop::~WaylandDesktop() {
  for (auto piece = pieces_.rbegin(); piece != pieces_.rend(); ++piece) {
    piece->process->signal(SIGTERM);
  }
  for (auto piece = pieces_.rbegin(); piece != pieces_.rend(); ++piece) {
    piece->process->waitForExit(2s);
    piece->process.reset();  // kills the group of one that did not stop
  }
  std::error_code ignored;
  std::filesystem::remove_all(runtimeDir_, ignored);
}

ChildProcess& WaylandDesktop::startBus() {
  return startProcess({"dbus-daemon", "--nofork", "--print-address=1",
                       "--config-file=" + runtimeDir_ + "/bus.conf"});
}

void WaylandDesktop::waitForBus(ChildProcess& bus) const {
  // It prints its address once it listens.
  waitUntil([&] { return bus.stdoutText().find('\n') != std::string::npos; }, bus, "dbus-daemon");
}

void WaylandDesktop::startPipeWire() {
  const std::string socket = runtimeDir_ + "/pipewire-0";
  ChildProcess& pipewire = startProcess({"pipewire"});
  waitUntil([&] { return socketAccepts(socket); }, pipewire, "pipewire");
  // Links the streams; those made before it is up are linked when it comes,
  // but one that cannot connect exits for good.
  ChildProcess& sessionManager = startProcess({"wireplumber"});
  PipeWireMetadataWatch watch(socket);
  waitUntil([&] { return watch.lists("default"); }, sessionManager, "wireplumber");

  // Sound as PipeWire desktops serve it: through its PulseAudio server, into
  // a sink of its own, since the session has no sound card.
  ChildProcess& pulse = startProcess({"pipewire-pulse"});
  waitUntil([&] { return socketAccepts(runtimeDir_ + "/pulse/native"); }, pulse, "pipewire-pulse");
  auto sink = spawn({"pactl", "load-module", "module-null-sink", "sink_name=rec_sink", "rate=48000",
                     "channels=2"});
  if (sink->waitForExit(kStartTimeout) != 0) {
    throw std::runtime_error("no null sink: " + sink->stderrText() + logs());
  }
  // WirePlumber makes the only sink the default, a moment after it appears.
  waitUntil(
      [&] {
        auto query = spawn({"pactl", "get-default-sink"});
        query->waitForExit(kStartTimeout);
        query->waitForOutputEnd(kStartTimeout);
        return query->stdoutText() == "rec_sink\n";
      },
      sessionManager, "the default sink");
}

void WaylandDesktop::startPortal(bool withBackend) {
  // The portal keeps restore tokens in the permission store, and exports
  // ScreenCast only when its backend is on the bus as it starts.
  ChildProcess& store = startProcess({"/usr/libexec/xdg-permission-store", "--replace"});
  waitForBusName("org.freedesktop.impl.portal.PermissionStore", store);
  if (withBackend && compositor_ == Compositor::sway) {
    // DEBUG: a failed test's log then shows the cast's format negotiation.
    ChildProcess& backend = startProcess({"/usr/libexec/xdg-desktop-portal-wlr", "-l", "DEBUG"},
                                         {{"LD_PRELOAD", userCopy(kScreencopyShim)}});
    waitForBusName("org.freedesktop.impl.portal.desktop.wlr", backend);
  } else if (withBackend) {
    ChildProcess& backend = startProcess({"/usr/libexec/xdg-desktop-portal-gnome"});
    waitForBusName("org.freedesktop.impl.portal.desktop.gnome", backend);
  }
  ChildProcess& portal = startProcess({"/usr/libexec/xdg-desktop-portal"},
                                      {{"XDG_DESKTOP_PORTAL_DIR", runtimeDir_ + "/portals"}});
  waitForBusName("org.freedesktop.portal.Desktop", portal);
  // The portal exports ScreenCast as it starts, or never: say so here rather
  // than as a denial in some test.
  if (withBackend && !offersScreenCast(connectToBus().get())) {
    throw std::runtime_error("the portal offers no ScreenCast:\n" + logs());
  }
}

ChildProcess& WaylandDesktop::startProcess(const std::vector<std::string>& argv,
                                           const ChildProcess::Environment& extra) {
  pieces_.push_back({std::filesystem::path(argv.front()).filename(), spawn(argv, extra)});
  return *pieces_.back().process;
}

void WaylandDesktop::waitUntil(const std::function<bool()>& ready, ChildProcess& owner,
                               const std::string& what) const {
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  while (!ready()) {
    if (owner.waitForExit(0ms)) throw std::runtime_error(what + " exited:\n" + logs());
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error(what + " is not ready in time:\n" + logs());
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

std::unique_ptr<ChildProcess> WaylandDesktop::spawn(const std::vector<std::string>& argv,
                                                    const ChildProcess::Environment& extra) const {
  // A clean environment: nothing of this process's own session leaks in.
  std::vector<std::string> command{
      "setpriv",        "--reuid",     std::to_string(uid_), "--regid", std::to_string(gid_),
      "--clear-groups", "--reset-env", "--pdeathsig",        "KILL",    "env"};
  ChildProcess::Environment environment = environment_;
  for (const auto& [name, value] : extra) environment[name] = value;
  for (const auto& [name, value] : environment) command.push_back(name + "=" + value);
  command.insert(command.end(), argv.begin(), argv.end());
  return std::make_unique<ChildProcess>(command, ChildProcess::Environment{}, true);
}

void WaylandDesktop::useInThisProcess() const {
  for (const auto& [name, value] : environment_) setenv(name.c_str(), value.c_str(), 1);
}

bool WaylandDesktop::swayCommand(const std::string& command) const {
  const auto swaymsg = spawn({"swaymsg", command});
  return swaymsg->waitForExit(kStartTimeout) == 0;
}

bool WaylandDesktop::waitForRecordingStart(ChildProcess& recorder,
                                           std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (bool dark = false;; dark = !dark) {
    if (recorder.waitForStderr("Recording started\n", std::chrono::milliseconds(250))) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (compositor_ == Compositor::sway) {
      swayCommand(std::string("output * bg ") + (dark ? "#101010" : "#202020") + " solid_color");
    }
  }
}

void WaylandDesktop::kill(const std::string& piece) {
  for (const Piece& candidate : pieces_) {
    if (candidate.name != piece) continue;
    candidate.process->signal(SIGKILL);
    candidate.process->waitForExit(kStartTimeout);
    return;
  }
  throw std::invalid_argument("the session runs no " + piece);
}

std::unique_ptr<sd_bus, void (*)(sd_bus*)> WaylandDesktop::connectToBus() const {
  sd_bus* raw = nullptr;
  sd_bus_new(&raw);
  std::unique_ptr<sd_bus, void (*)(sd_bus*)> bus(raw, closeBus);
  sd_bus_set_address(raw, environment_.at("DBUS_SESSION_BUS_ADDRESS").c_str());
  sd_bus_set_bus_client(raw, 1);
  if (sd_bus_start(raw) < 0) throw std::runtime_error("cannot connect to the session bus");
  return bus;
}

void WaylandDesktop::waitForBusName(const std::string& name, ChildProcess& owner) const {
  const auto bus = connectToBus();
  waitUntil([&] { return nameHasOwner(bus.get(), name); }, owner, name);
}

void WaylandDesktop::grantScreenWithoutDialog(const std::string& stateHome,
                                              const std::string& monitor) const {
  // A monitor (source type 1) is found again by its vendor, product and serial.
  keepGrant(stateHome, "screencast-restore-token", 1, "s", monitor.c_str());
}

void WaylandDesktop::grantWindowWithoutDialog(const std::string& stateHome,
                                              const std::string& desktopId,
                                              const std::string& title) const {
  // A window (source type 2) by its application's .desktop id and its title.
  keepGrant(stateHome, "screencast-window-restore-token", 2, "(ss)", desktopId.c_str(),
            title.c_str());
}

void WaylandDesktop::keepGrant(const std::string& stateHome, const std::string& tokenFile,
                               uint32_t sourceType, const char* dataSignature, ...) const {
  sd_id128_t id;
  if (sd_id128_randomize(&id) < 0) throw std::runtime_error("no random token");
  char token[SD_ID128_UUID_STRING_MAX];
  sd_id128_to_uuid_string(id, token);
  // What xdg-desktop-portal-gnome 43 stores for a kept choice of one source:
  // ('GNOME', 1, <(created, last used, [(stream id, source type, <data>)])>).
  const int64_t now = time(nullptr);
  const auto bus = connectToBus();
  sd_bus_message* call = nullptr;
  int status = sd_bus_message_new_method_call(bus.get(), &call,
                                              "org.freedesktop.impl.portal.PermissionStore",
                                              "/org/freedesktop/impl/portal/PermissionStore",
                                              "org.freedesktop.impl.portal.PermissionStore", "Set");
  const auto open = [&](char type, const char* contents) {
    if (status >= 0) status = sd_bus_message_open_container(call, type, contents);
  };
  const auto close = [&](int containers) {
    while (status >= 0 && containers-- > 0) status = sd_bus_message_close_container(call);
  };
  if (status >= 0) {
    status = sd_bus_message_append(call, "sbsa{sas}", "screencast", 1, token, 1, "", 1, "yes");
  }
  open('v', "(suv)");
  open('r', "suv");
  if (status >= 0) status = sd_bus_message_append(call, "su", "GNOME", uint32_t(1));
  open('v', "(xxa(uuv))");
  open('r', "xxa(uuv)");
  if (status >= 0) status = sd_bus_message_append(call, "xx", now, now);
  open('a', "(uuv)");
  open('r', "uuv");
  if (status >= 0) status = sd_bus_message_append(call, "uu", uint32_t(0), sourceType);
  open('v', dataSignature);
  if (status >= 0) {
    va_list data;
    va_start(data, dataSignature);
    status = sd_bus_message_appendv(call, dataSignature, data);
    va_end(data);
  }
  close(7);
  sd_bus_error error = SD_BUS_ERROR_NULL;
  if (status >= 0) status = sd_bus_call(bus.get(), call, 0, &error, nullptr);
  sd_bus_message_unref(call);
  const std::string why = error.message ? error.message : "";
  sd_bus_error_free(&error);
  if (status < 0) throw std::runtime_error("the permission store refused the grant: " + why);
  const std::string folder = stateHome + "/quillorycapture";
  std::filesystem::create_directories(folder);
  if (chown(folder.c_str(), uid_, gid_) != 0 || chmod(folder.c_str(), 0700) != 0) {
    throw std::runtime_error("cannot hand " + folder + " to the session's user");
  }
  writeUserFile(folder + "/" + tokenFile, token, 0600);
}

void WaylandDesktop::writeUserFile(const std::string& path, const std::string& text,
                                   mode_t mode) const {
  std::ofstream(path) << text;
  if (chown(path.c_str(), uid_, gid_) != 0 || chmod(path.c_str(), mode) != 0) {
    throw std::runtime_error("cannot hand " + path + " to the session's user");
  }
}

namespace {

std::string handedCopy(const std::filesystem::path& path, const std::filesystem::path& folder,
                       uid_t uid, gid_t gid) {
  const std::string copy = (folder / path.filename()).string();
  std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
  if (chown(copy.c_str(), uid, gid) != 0 || chmod(copy.c_str(), 0755) != 0) {
    throw std::runtime_error("cannot hand " + copy + " to the session's user");
  }
  return copy;
}

}  // namespace

std::string WaylandDesktop::userCopy(const std::string& path) const {
  return handedCopy(path, runtimeDir_, uid_, gid_);
}

std::string WaylandDesktop::userCopyOfProgram(const std::string& launcher,
                                              const std::string& program) const {
  const std::filesystem::path programFolder = std::filesystem::path(program).parent_path();
  const std::filesystem::path copiedFolder = std::filesystem::path(runtimeDir_) / "program";
  const std::filesystem::path privateFolder = copiedFolder / "lib" / "quillorycapture";
  std::filesystem::create_directories(privateFolder);
  for (const auto& entry : std::filesystem::directory_iterator(programFolder)) {
    if (entry.is_regular_file()) handedCopy(entry.path(), privateFolder, uid_, gid_);
  }
  for (const std::filesystem::path& folder : {copiedFolder, copiedFolder / "lib", privateFolder}) {
    chmod(folder.c_str(), 0755);
  }
  return handedCopy(launcher, copiedFolder, uid_, gid_);
}

std::string WaylandDesktop::userFolder(const std::string& name) const {
  const std::string folder = runtimeDir_ + "/" + name;
  std::filesystem::create_directories(folder);
  if (chown(folder.c_str(), uid_, gid_) != 0 || chmod(folder.c_str(), 0700) != 0) {
    throw std::runtime_error("cannot hand " + folder + " to the session's user");
  }
  return folder;
}

void WaylandDesktop::chooserCancels(bool cancels) const {
  const std::string flag = runtimeDir_ + "/chooser-cancels";
  if (cancels) {
    std::ofstream{flag};
  } else {
    std::filesystem::remove(flag);
  }
}

std::string WaylandDesktop::pieceLog(const std::string& piece) const {
  std::string text;
  for (const auto& candidate : pieces_) {
    if (candidate.name == piece) text += candidate.process->stderrText();
  }
  return text;
}

std::string WaylandDesktop::logs() const {
  std::string text;
  for (const auto& piece : pieces_)
    text += "--- " + piece.name + "\n" + piece.process->stderrText();
  return text;
}

void WaylandDesktop::chooserWaits() const {
  std::ofstream{runtimeDir_ + "/chooser-waits"};
}

int WaylandDesktop::chooserRuns() const {
  int runs = 0;
  if (compositor_ != Compositor::sway) {
    // The backend's only sign of a dialog without a shell to ask: it warns
    // that the dialog has no parent window (the recorder names none).
    const std::string log = pieceLog("xdg-desktop-portal-gnome");
    for (size_t at = log.find(kGnomeDialogShown); at != std::string::npos;
         at = log.find(kGnomeDialogShown, at + 1)) {
      ++runs;
    }
    return runs;
  }
  std::ifstream log(runtimeDir_ + "/chooser.log");
  for (std::string line; std::getline(log, line);) ++runs;
  return runs;
}

}  // namespace qc::test
