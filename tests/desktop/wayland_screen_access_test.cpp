// Screen access on a Wayland session through the ScreenCast portal, and the
// choice of the Wayland backend, with the shipped program on a private
// headless sway.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include <linux/input-event-codes.h>

#include <thread>

#include "support/child_process.h"
#include "support/mutter_virtual_input.h"
#include "support/virtual_desktop.h"
#include "support/wayland_desktop.h"

namespace qc::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kTokenFile = "quillorycapture/screencast-restore-token";

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

Outcome run(const WaylandDesktop& desktop, const std::string& program,
            const std::vector<std::string>& arguments, const ChildProcess::Environment& extra) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  auto process = desktop.spawn(argv, extra);
  process->closeStdin();
  Outcome outcome;
  outcome.status = process->waitForExit(120s).value_or(-1000);
  EXPECT_TRUE(process->waitForOutputEnd(10s));
  outcome.out = process->stdoutText();
  outcome.err = process->stderrText();
  return outcome;
}

class WaylandScreenAccess : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    desktop_ = std::make_unique<WaylandDesktop>(WaylandDesktop::Options{});
    program_ = desktop_->userCopyOfProgram(QC_PROGRAM, QC_REAL_PROGRAM);
  }
  static void TearDownTestSuite() { desktop_.reset(); }

  // Each test keeps its grant in a state folder of its own.
  void SetUp() override {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    stateHome_ = desktop_->userFolder(std::string("state-") + test->name());
  }
  Outcome recorder(const std::vector<std::string>& arguments,
                   ChildProcess::Environment extra = {}) {
    extra.emplace("XDG_STATE_HOME", stateHome_);
    return run(*desktop_, program_, arguments, extra);
  }
  std::string tokenFile() const { return stateHome_ + "/" + kTokenFile; }

  static inline std::unique_ptr<WaylandDesktop> desktop_;
  static inline std::string program_;
  std::string stateHome_;
};

TEST_F(WaylandScreenAccess, RequestKeepsTheChosenScreenAndLaterAnswersAskNobody) {
  const int runsBefore = desktop_->chooserRuns();
  Outcome check = recorder({"--check-screen-access"});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out, "denied\n");
  EXPECT_EQ(check.err, "");

  Outcome request = recorder({"--request-screen-access"});
  EXPECT_EQ(request.status, 0) << desktop_->logs();
  EXPECT_EQ(request.out, "granted\n");
  EXPECT_EQ(request.err, "");
  EXPECT_EQ(desktop_->chooserRuns(), runsBefore + 1);
  struct stat status {};
  ASSERT_EQ(lstat(tokenFile().c_str(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  EXPECT_GT(status.st_size, 0);

  // The stored grant answers both modes; the chooser is not asked again.
  for (const char* mode : {"--check-screen-access", "--request-screen-access"}) {
    SCOPED_TRACE(mode);
    Outcome again = recorder({mode});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "granted\n");
    EXPECT_EQ(again.err, "");
  }
  EXPECT_EQ(desktop_->chooserRuns(), runsBefore + 1);
}

TEST_F(WaylandScreenAccess, CancelledSelectionIsDeniedAndSaysWhatToDo) {
  desktop_->chooserCancels(true);
  const Outcome request = recorder({"--request-screen-access"});
  const Outcome record = recorder({"--output", stateHome_ + "/a.mp4"});
  desktop_->chooserCancels(false);

  EXPECT_EQ(request.status, 1);
  EXPECT_EQ(request.out, "denied\n");
  EXPECT_EQ(request.err, "");
  EXPECT_FALSE(std::filesystem::exists(tokenFile()));

  EXPECT_EQ(record.status, 1);
  EXPECT_EQ(record.out, "");
  EXPECT_EQ(record.err,
            "[QuilloryCapture] Screen Recording permission is missing for the helper process.\n"
            "[QuilloryCapture] Requesting permission...\n"
            "[QuilloryCapture] Permission denied. The screen selection was cancelled; run "
            "QuilloryCapture --request-screen-access and choose a screen to share.\n");
  EXPECT_FALSE(std::filesystem::exists(stateHome_ + "/a.mp4"));
}

// XWayland's DISPLAY is played here by an Xvfb display the session's user
// can grab: on X11 it answers granted at once, on Wayland only a portal
// grant does.
TEST_F(WaylandScreenAccess, WaylandServesTheSessionEvenWithAnXDisplaySet) {
  VirtualDesktop x11({.width = 320, .height = 240});
  const std::string waylandDisplay = desktop_->environment().at("WAYLAND_DISPLAY");
  const Outcome onX11 =
      recorder({"--check-screen-access"},
               {{"DISPLAY", x11.display()}, {"WAYLAND_DISPLAY", ""}, {"XDG_SESSION_TYPE", "x11"}});
  EXPECT_EQ(onX11.out, "granted\n") << onX11.err;

  const Outcome onWayland = recorder({"--check-screen-access"},
                                     {{"DISPLAY", x11.display()}, {"XDG_SESSION_TYPE", "x11"}});
  EXPECT_EQ(onWayland.out, "denied\n") << onWayland.err;

  // Once granted, a recording says which desktop serves it.
  ASSERT_EQ(recorder({"--request-screen-access"}, {{"DISPLAY", x11.display()}}).out, "granted\n")
      << desktop_->logs();
  auto record = desktop_->spawn({program_, "--output", stateHome_ + "/a.mp4"},
                                {{"DISPLAY", x11.display()}, {"XDG_STATE_HOME", stateHome_}});
  ASSERT_TRUE(desktop_->waitForRecordingStart(*record, 60s)) << record->stderrText();
  record->signal(SIGINT);
  EXPECT_EQ(record->waitForExit(30s), 0);
  record->waitForOutputEnd(10s);
  const std::string err = record->stderrText();
  EXPECT_NE(err.find("[QuilloryCapture] desktop: Wayland display " + waylandDisplay +
                     ", compositor sway"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("X11"), std::string::npos) << err;
}

// GNOME's own dialog, answered as a person would through mutter's virtual
// pointer and keyboard: sharing the one monitor grants once and for good,
// Escape cancels.
TEST(WaylandScreenAccessOnGnome, TheDialogGrantsOnceAndEscapeDenies) {
  constexpr int kWidth = 1280, kHeight = 720;
  WaylandDesktop desktop({.compositor = WaylandDesktop::Compositor::gnome});
  MutterVirtualInput person(desktop.environment().at("DBUS_SESSION_BUS_ADDRESS"));
  const std::string program = desktop.userCopyOfProgram(QC_PROGRAM, QC_REAL_PROGRAM);
  const ChildProcess::Environment granted{{"XDG_STATE_HOME", desktop.userFolder("granted")}};
  const ChildProcess::Environment cancelled{{"XDG_STATE_HOME", desktop.userFolder("cancelled")}};

  // The dialog opens a moment after the request.
  const auto answer = [&](const ChildProcess::Environment& state,
                          const std::function<void()>& act) {
    auto request = desktop.spawn({program, "--request-screen-access"}, state);
    request->closeStdin();
    std::optional<int> status;
    for (auto deadline = std::chrono::steady_clock::now() + 60s;
         !status && std::chrono::steady_clock::now() < deadline;
         status = request->waitForExit(300ms)) {
      act();
    }
    request->waitForOutputEnd(10s);
    return Outcome{status.value_or(-1000), request->stdoutText(), request->stderrText()};
  };
  const auto share = [&] { person.shareTheMonitorInTheDialog(kWidth, kHeight); };

  EXPECT_EQ(run(desktop, program, {"--check-screen-access"}, granted).out, "denied\n");
  const Outcome request = answer(granted, share);
  EXPECT_EQ(request.status, 0) << desktop.logs();
  EXPECT_EQ(request.out, "granted\n");
  EXPECT_EQ(request.err, "");
  EXPECT_EQ(desktop.chooserRuns(), 1);
  for (const char* mode : {"--check-screen-access", "--request-screen-access"}) {
    SCOPED_TRACE(mode);
    const Outcome again = run(desktop, program, {mode}, granted);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "granted\n");
    EXPECT_EQ(again.err, "");
  }
  EXPECT_EQ(desktop.chooserRuns(), 1);

  const Outcome escaped = answer(cancelled, [&] { person.tap(KEY_ESC); });
  EXPECT_EQ(escaped.status, 1) << desktop.logs();
  EXPECT_EQ(escaped.out, "denied\n");
  EXPECT_EQ(escaped.err, "");
  EXPECT_EQ(desktop.chooserRuns(), 2);
  EXPECT_FALSE(std::filesystem::exists(cancelled.at("XDG_STATE_HOME") + "/" + kTokenFile));
}

// A session whose portal is missing, or runs without a ScreenCast backend,
// on either desktop.
TEST(WaylandScreenAccessWithoutPortal, DeniedWithWhatIsMissing) {
  using Compositor = WaylandDesktop::Compositor;
  struct Case {
    WaylandDesktop::Options options;
    std::string deniedLine;
  };
  const Case cases[] = {
      {{.portal = false},
       "[QuilloryCapture] Permission denied. No desktop portal answers on the session bus ("},
      {{.portalBackend = false},
       "[QuilloryCapture] Permission denied. The desktop portal offers no ScreenCast "
       "(org.freedesktop.portal.ScreenCast); install the portal backend of this desktop"},
  };
  for (const Compositor compositor : {Compositor::sway, Compositor::gnome})
    for (Case c : cases) {
      c.options.compositor = compositor;
      SCOPED_TRACE((compositor == Compositor::sway ? "sway: " : "gnome: ") + c.deniedLine);
      WaylandDesktop desktop(c.options);
      const std::string program = desktop.userCopyOfProgram(QC_PROGRAM, QC_REAL_PROGRAM);
      const ChildProcess::Environment state{{"XDG_STATE_HOME", desktop.userFolder("state")}};

      const Outcome request = run(desktop, program, {"--request-screen-access"}, state);
      EXPECT_EQ(request.status, 1);
      EXPECT_EQ(request.out, "denied\n");
      EXPECT_EQ(request.err, "");

      const Outcome record = run(desktop, program, {"--output", "/nonexistent/a.mp4"}, state);
      EXPECT_EQ(record.status, 1);
      EXPECT_EQ(record.out, "");
      EXPECT_NE(record.err.find("\n" + c.deniedLine), std::string::npos) << record.err;
      EXPECT_EQ(record.err.find("System Settings"), std::string::npos) << record.err;
    }
}

}  // namespace
}  // namespace qc::test
