#include "support/wayland_desktop.h"

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>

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

// Polls a condition until it holds; throws with the owner's stderr when the
// owner exits first or the bound passes.
void waitUntil(const std::function<bool()>& ready, ChildProcess& owner, const std::string& what) {
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  while (!ready()) {
    if (owner.waitForExit(0ms)) {
      throw std::runtime_error(what + ": its process exited: " + owner.stderrText());
    }
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error(what + ": not ready in time: " + owner.stderrText());
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

struct BusDeleter {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};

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

bool offersScreenCast(const std::string& address) {
  sd_bus* raw = nullptr;
  sd_bus_new(&raw);
  std::unique_ptr<sd_bus, BusDeleter> bus(raw);
  sd_bus_set_address(raw, address.c_str());
  sd_bus_set_bus_client(raw, 1);
  uint32_t version = 0;
  return sd_bus_start(raw) >= 0 &&
         sd_bus_get_property_trivial(
             raw, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
             "org.freedesktop.portal.ScreenCast", "version", nullptr, 'u', &version) >= 0;
}

}  // namespace

WaylandDesktop::WaylandDesktop(Options options) {
  const passwd* user = sessionUser();
  uid_ = user->pw_uid;
  gid_ = user->pw_gid;
  char pattern[] = "/tmp/qc-wayland-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  runtimeDir_ = pattern;
  if (chown(runtimeDir_.c_str(), uid_, gid_) != 0) throw std::runtime_error("chown failed");
  for (const char* folder :
       {"config", "config/xdg-desktop-portal-wlr", "data", "state", "cache", "portals"}) {
    userFolder(folder);
  }
  const std::string& rt = runtimeDir_;
  environment_ = {{"HOME", rt},
                  {"XDG_RUNTIME_DIR", rt},
                  {"XDG_CONFIG_HOME", rt + "/config"},
                  {"XDG_DATA_HOME", rt + "/data"},
                  {"XDG_STATE_HOME", rt + "/state"},
                  {"XDG_CACHE_HOME", rt + "/cache"},
                  {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + rt + "/bus"},
                  {"XDG_CURRENT_DESKTOP", "sway"},
                  {"XDG_SESSION_TYPE", "wayland"}};

  // No service files: nothing is started on demand, so a portal is on the
  // bus only when started here. Any user may connect, so this process can
  // watch for names; the programs themselves run as the session's user.
  writeUserFile(rt + "/bus.conf",
                "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig><type>session</type><listen>unix:path=" +
                    rt +
                    "/bus</listen>"
                    "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
                    "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                    "</policy></busconfig>\n",
                0644);
  writeUserFile(rt + "/sway.conf",
                "output HEADLESS-1 mode --custom " + std::to_string(options.width) + "x" +
                    std::to_string(options.height) +
                    " position 0 0\n"
                    "default_border none\nxwayland disable\n"
                    // Runs once the outputs exist; names the socket sway chose.
                    "exec sh -c 'echo $WAYLAND_DISPLAY > " +
                    rt + "/sway-ready.new && mv " + rt + "/sway-ready.new " + rt + "/sway-ready'\n",
                0644);
  writeUserFile(rt + "/chooser.sh",
                "#!/bin/sh\necho run >> " + rt + "/chooser.log\n[ -e " + rt +
                    "/chooser-cancels ] && exit 1\necho HEADLESS-1\n",
                0755);
  writeUserFile(rt + "/config/xdg-desktop-portal-wlr/config",
                "[screencast]\nchooser_type=simple\nchooser_cmd=" + rt + "/chooser.sh\n", 0644);
  if (options.portalBackend) {
    std::filesystem::copy_file("/usr/share/xdg-desktop-portal/portals/wlr.portal",
                               rt + "/portals/wlr.portal");
  }

  // The session's pieces start side by side; each is waited for where the
  // next one needs it.
  ChildProcess& bus = startProcess(
      {"dbus-daemon", "--nofork", "--print-address=1", "--config-file=" + rt + "/bus.conf"});
  ChildProcess& sway = startProcess(
      {"sway", "-c", rt + "/sway.conf"},
      {{"WLR_BACKENDS", "headless"}, {"WLR_RENDERER", "pixman"}, {"WLR_LIBINPUT_NO_DEVICES", "1"}});
  ChildProcess& pipewire = startProcess({"pipewire"});
  startProcess({"wireplumber"});

  waitUntil([&] { return bus.stdoutText().find('\n') != std::string::npos; }, bus, "dbus-daemon");
  waitUntil([&] { return std::filesystem::exists(rt + "/sway-ready"); }, sway, "sway");
  std::ifstream(rt + "/sway-ready") >> environment_["WAYLAND_DISPLAY"];
  waitUntil([&] { return std::filesystem::exists(rt + "/pipewire-0"); }, pipewire, "pipewire");
  if (!options.portal) return;

  // The portal keeps restore tokens in the permission store, and exports
  // ScreenCast only when its backend is on the bus as it starts.
  ChildProcess& store = startProcess({"/usr/libexec/xdg-permission-store", "--replace"});
  waitForBusName("org.freedesktop.impl.portal.PermissionStore", store);
  if (options.portalBackend) {
    ChildProcess& backend = startProcess({"/usr/libexec/xdg-desktop-portal-wlr", "-l", "INFO"},
                                         {{"LD_PRELOAD", userCopy(kScreencopyShim)}});
    waitForBusName("org.freedesktop.impl.portal.desktop.wlr", backend);
  }
  ChildProcess& portal = startProcess({"/usr/libexec/xdg-desktop-portal"},
                                      {{"XDG_DESKTOP_PORTAL_DIR", rt + "/portals"}});
  waitForBusName("org.freedesktop.portal.Desktop", portal);
  // The portal exports ScreenCast as it starts, or never: say so here rather
  // than as a denial in some test.
  if (options.portalBackend && !offersScreenCast(environment_.at("DBUS_SESSION_BUS_ADDRESS"))) {
    throw std::runtime_error("the portal offers no ScreenCast: " + logs());
  }
}

WaylandDesktop::~WaylandDesktop() {
  for (auto process = processes_.rbegin(); process != processes_.rend(); ++process) {
    (*process)->signal(SIGTERM);
  }
  for (auto process = processes_.rbegin(); process != processes_.rend(); ++process) {
    (*process)->waitForExit(2s);
    process->reset();  // kills the group of one that did not stop
  }
  std::error_code ignored;
  std::filesystem::remove_all(runtimeDir_, ignored);
}

ChildProcess& WaylandDesktop::startProcess(const std::vector<std::string>& argv,
                                           const ChildProcess::Environment& extra) {
  processes_.push_back(spawn(argv, extra));
  return *processes_.back();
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

void WaylandDesktop::waitForBusName(const std::string& name, ChildProcess& owner) {
  sd_bus* raw = nullptr;
  sd_bus_new(&raw);
  std::unique_ptr<sd_bus, BusDeleter> bus(raw);
  sd_bus_set_address(raw, environment_.at("DBUS_SESSION_BUS_ADDRESS").c_str());
  sd_bus_set_bus_client(raw, 1);
  if (sd_bus_start(raw) < 0) throw std::runtime_error("cannot connect to the session bus");
  waitUntil([&] { return nameHasOwner(raw, name); }, owner, name);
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

std::string WaylandDesktop::logs() const {
  std::string text;
  for (const auto& process : processes_) text += process->stderrText();
  return text;
}

int WaylandDesktop::chooserRuns() const {
  std::ifstream log(runtimeDir_ + "/chooser.log");
  int runs = 0;
  for (std::string line; std::getline(log, line);) ++runs;
  return runs;
}

}  // namespace qc::test
