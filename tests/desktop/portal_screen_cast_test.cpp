// The ScreenCast portal session the Wayland capture starts from, on a private
// headless sway and a private headless GNOME: what the first start asks, what
// a stored grant restores, and what a PipeWire consumer is handed.
#include "platform/linux/wayland/portal_screen_cast.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "pipewire_first_frame.h"
#include "support/mutter_virtual_input.h"
#include "support/wayland_desktop.h"

namespace qc::linux_desktop {
namespace {

using namespace std::chrono_literals;
using Compositor = test::WaylandDesktop::Compositor;
constexpr int kWidth = 800;
constexpr int kHeight = 600;

// Does something every period on a thread of its own, for as long as it lives.
class Repeating {
 public:
  Repeating(std::function<void()> action, std::chrono::milliseconds period)
      : thread_([this, action = std::move(action), period] {
          while (!stopped_) {
            action();
            std::this_thread::sleep_for(period);
          }
        }) {}
  ~Repeating() {
    stopped_ = true;
    thread_.join();
  }
  Repeating(const Repeating&) = delete;
  Repeating& operator=(const Repeating&) = delete;

 private:
  std::atomic<bool> stopped_ = false;
  std::thread thread_;
};

// sway copies the screen for a new cast only when it redraws it, so a cast
// begun over a settled screen waits for a change: the background changes
// while this lives, as a user's screen would.
class ScreenChanges {
 public:
  explicit ScreenChanges(const test::WaylandDesktop& desktop) {
    if (desktop.compositor() != Compositor::sway) return;
    changes_.emplace(
        [&desktop, dark = false]() mutable {
          dark = !dark;
          desktop.swayCommand(std::string("output * bg ") + (dark ? "#101010" : "#202020") +
                              " solid_color");
        },
        250ms);
  }

 private:
  std::optional<Repeating> changes_;
};

// Runs the checks in a child process of the session's user, as the recorder
// is one: the portal knows its callers by /proc/<pid>/root, which only a
// process of the very same user (real, effective and saved) may open, and a
// process that gave up root could not start the next desktop. The child
// touches nothing of the desktop's: its logs are read by threads of this
// process, which the child does not have.
void asSessionUser(const test::WaylandDesktop& desktop, const std::function<void()>& checks,
                   bool changeScreen = false) {
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const bool became = setresgid(desktop.gid(), desktop.gid(), desktop.gid()) == 0 &&
                        setresuid(desktop.uid(), desktop.uid(), desktop.uid()) == 0;
    EXPECT_TRUE(became);
    // A changed uid leaves /proc/<pid> to root unless the process is dumpable.
    prctl(PR_SET_DUMPABLE, 1);
    if (became) checks();
    std::fflush(nullptr);
    _exit(testing::Test::HasFailure() ? 1 : 0);
  }
  std::optional<ScreenChanges> changes;
  if (changeScreen) changes.emplace(desktop);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the checks of the session's user failed (above)\n"
      << desktop.logs();
}

ino_t inodeOf(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// Sway's chooser answers by itself; GNOME's dialog is answered as a person
// would, through mutter's virtual pointer, until the start returns.
class Chooser {
 public:
  explicit Chooser(const test::WaylandDesktop& desktop) {
    if (desktop.compositor() != Compositor::gnome) return;
    person_.emplace(desktop.environment().at("DBUS_SESSION_BUS_ADDRESS"));
    clicks_.emplace([this] { person_->shareTheMonitorInTheDialog(kWidth, kHeight); }, 300ms);
  }

 private:
  std::optional<test::MutterVirtualInput> person_;
  std::optional<Repeating> clicks_;  // after person_: stopped before it goes
};

class PortalScreenCastTest : public testing::TestWithParam<Compositor> {};

TEST_P(PortalScreenCastTest, TheStoredGrantRestoresTheScreenWithoutAskingAndIsRenewed) {
  test::WaylandDesktop desktop({.compositor = GetParam(), .width = kWidth, .height = kHeight});
  // This process joins the session; the portal serves any caller.
  desktop.useInThisProcess();
  const RestoreTokenStore tokens(desktop.userFolder("state") + "/quillorycapture");

  asSessionUser(desktop, [&] {
    auto first = [&] {
      const Chooser chooser(desktop);
      // A chooser never answered fails the start, instead of holding the test.
      const OwnedFd giveUp(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC));
      const itimerspec aMinute{{0, 0}, {60, 0}};
      timerfd_settime(giveUp.get(), 0, &aMinute, nullptr);
      return PortalScreenCast::start(tokens, giveUp.get());
    }();
    ASSERT_TRUE(first.ok()) << first.error().description;
    ASSERT_EQ((*first)->streams().size(), 1u);
    const ScreenCastStream& stream = (*first)->streams().front();
    EXPECT_NE(stream.nodeId, 0u);
    EXPECT_EQ(stream.width, kWidth);
    EXPECT_EQ(stream.height, kHeight);
    EXPECT_EQ(stream.x, 0);
    EXPECT_EQ(stream.y, 0);
  });
  EXPECT_EQ(desktop.chooserRuns(), 1);
  const std::optional<std::string> firstToken = tokens.load();
  ASSERT_TRUE(firstToken);
  const ino_t firstInode = inodeOf(tokens.file());

  asSessionUser(
      desktop,
      [&] {
        auto second = PortalScreenCast::start(tokens);
        ASSERT_TRUE(second.ok()) << second.error().description;
        ASSERT_EQ((*second)->streams().size(), 1u);
        // The token each start returns is stored afresh (portal 1.16 hands back
        // the same one on a restore, so the file's identity tells).
        EXPECT_EQ(tokens.load(), firstToken);
        EXPECT_NE(inodeOf(tokens.file()), firstInode);

        auto remote = (*second)->openPipeWireRemote();
        ASSERT_TRUE(remote.ok()) << remote.error().description;
        struct stat status {};
        ASSERT_EQ(fstat(remote->get(), &status), 0);
        EXPECT_TRUE(S_ISSOCK(status.st_mode));
        EXPECT_FALSE((*second)->closedByDesktop());

        // What a capture is handed is enough to receive the screen.
        const ScreenCastStream& stream = (*second)->streams().front();
        const auto frame = test::waitForFirstFrame(remote->get(), stream.nodeId, 30s);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->width, unsigned{kWidth});
        EXPECT_EQ(frame->height, unsigned{kHeight});
        EXPECT_GE(frame->bytes, unsigned{kWidth * kHeight * 4});
      },
      /*changeScreen=*/true);
  EXPECT_EQ(desktop.chooserRuns(), 1);
}

INSTANTIATE_TEST_SUITE_P(Desktops, PortalScreenCastTest,
                         testing::Values(Compositor::sway, Compositor::gnome),
                         [](const auto& info) {
                           return info.param == Compositor::sway ? "sway" : "gnome";
                         });

}  // namespace
}  // namespace qc::linux_desktop
