#include "app/permission_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/sim_platform.h"
#include "support/captured_streams.h"

namespace qc {
namespace {

const std::string kMissing =
    "[QuilloryCapture] Screen Recording permission is missing for the helper process.\n";
const std::string kRequesting = "[QuilloryCapture] Requesting permission...\n";
const std::string kGranted = "[QuilloryCapture] Screen Recording permission granted.\n";
const std::string kDenied =
    "[QuilloryCapture] Permission denied. Enable QuilloryCapture/Quillory in System Settings > "
    "Privacy & Security > Screen Recording.\n";

// The system's answers: the first preflight, the request, the second preflight.
struct Answers {
  bool preflight;
  bool request;
  bool secondPreflight;
};

void script(sim::SimPlatform& platform, Answers answers) {
  platform.permissionsSim.preflightAnswers = {answers.preflight, answers.secondPreflight};
  platform.permissionsSim.requestAnswer = answers.request;
}

struct GateCase {
  Answers answers;
  bool permitted;
  std::vector<std::string> calls;
  std::string err;
};

TEST(ScreenCapturePermission, GateOnEverySequenceOfAnswers) {
  const std::vector<GateCase> cases = {
      {{true, false, false}, true, {"preflight"}, ""},
      {{false, false, true}, false, {"preflight", "request"}, kMissing + kRequesting + kDenied},
      {{false, true, false},
       false,
       {"preflight", "request", "preflight"},
       kMissing + kRequesting + kDenied},
      {{false, true, true},
       true,
       {"preflight", "request", "preflight"},
       kMissing + kRequesting + kGranted},
  };
  for (const GateCase& c : cases) {
    SCOPED_TRACE(c.err);
    sim::SimPlatform platform;
    script(platform, c.answers);
    test::CapturedStreams streams;
    EXPECT_EQ(ensureScreenCapturePermission(platform.permissions()), c.permitted);
    EXPECT_EQ(platform.permissionsSim.calls, c.calls);
    EXPECT_EQ(streams.err(), c.err);
    EXPECT_EQ(streams.out(), "");
  }
}

struct ModeCase {
  int (*run)(platform::Platform&);
  Answers answers;
  int status;
  std::string out;
  std::vector<std::string> calls;
};

TEST(ScreenCapturePermission, CheckAndRequestModesAnswerInOneWord) {
  const auto check = runCheckScreenAccessMode;
  const auto request = runRequestScreenAccessMode;
  const std::vector<ModeCase> cases = {
      {check, {true, true, true}, 0, "granted\n", {"preflight"}},
      {check, {false, true, true}, 1, "denied\n", {"preflight"}},
      // The request mode creates the shared application before anything else.
      {request, {true, false, false}, 0, "granted\n", {"sharedApplication", "preflight"}},
      {request, {false, false, true}, 1, "denied\n", {"sharedApplication", "preflight", "request"}},
      {request,
       {false, true, false},
       1,
       "denied\n",
       {"sharedApplication", "preflight", "request", "preflight"}},
      {request,
       {false, true, true},
       0,
       "granted\n",
       {"sharedApplication", "preflight", "request", "preflight"}},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.run == check ? "check " : "request ") << c.calls.size());
    sim::SimPlatform platform;
    script(platform, c.answers);
    test::CapturedStreams streams;
    EXPECT_EQ(c.run(platform), c.status);
    EXPECT_EQ(streams.out(), c.out);
    EXPECT_EQ(streams.err(), "");
    EXPECT_EQ(platform.permissionsSim.calls, c.calls);
  }
}

// A desktop without a privacy settings page says why it refused; the line
// names what the user can do there.
TEST(ScreenCapturePermission, DeniedLineFollowsTheDesktopsAdvice) {
  using Kind = platform::PermissionAdvice::Kind;
  const std::string prefix = "[QuilloryCapture] Permission denied. ";
  const struct {
    platform::PermissionAdvice advice;
    std::string line;
  } cases[] = {
      {{Kind::systemSettings, ""}, kDenied},
      {{Kind::selectionCancelled, "Start: cancelled"},
       prefix + "The screen selection was cancelled; run QuilloryCapture --request-screen-access "
                "and choose a screen to share.\n"},
      {{Kind::refused, "Start: response 2"},
       prefix + "The desktop portal refused screen sharing (Start: response 2).\n"},
      {{Kind::noPortal, "no owner"},
       prefix + "No desktop portal answers on the session bus (no owner); start "
                "xdg-desktop-portal with the portal backend of this desktop.\n"},
      {{Kind::portalServiceMissing, "ScreenCast"},
       prefix + "The desktop portal offers no ScreenCast; install the portal backend of this "
                "desktop (xdg-desktop-portal-wlr on sway and other wlroots compositors, "
                "xdg-desktop-portal-gnome, xdg-desktop-portal-kde).\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    sim::SimPlatform platform;
    script(platform, {false, false, false});
    platform.permissionsSim.screenAdvice = c.advice;
    test::CapturedStreams streams;
    EXPECT_FALSE(ensureScreenCapturePermission(platform.permissions()));
    EXPECT_EQ(streams.err(), kMissing + kRequesting + c.line);
  }
}

TEST(AccessibilityNotice, ADesktopWhoseInputComesFromDevicesSaysHowToGrantThem) {
  sim::SimPlatform platform;
  platform.permissionsSim.accessibilityTrusted = false;
  platform.permissionsSim.inputAdvice = {platform::PermissionAdvice::Kind::inputDevices,
                                         "add the user to the input group"};
  test::CapturedStreams streams;
  showAccessibilityNotice(platform.permissions());
  EXPECT_EQ(streams.err(),
            "[QuilloryCapture] Accessibility permission is missing; cursor/zoom tracking requires "
            "it.\n"
            "[QuilloryCapture] On this desktop input is read from the input devices; add the user "
            "to the input group.\n"
            "[QuilloryCapture] Continuing without event tap; recording will not include "
            "cursor/click analytics.\n");
}

TEST(AccessibilityNotice, ThreeLinesOnlyWhenNotTrusted) {
  for (const bool trusted : {true, false}) {
    sim::SimPlatform platform;
    platform.permissionsSim.accessibilityTrusted = trusted;
    test::CapturedStreams streams;
    showAccessibilityNotice(platform.permissions());
    EXPECT_EQ(streams.err(),
              trusted ? ""
                      : "[QuilloryCapture] Accessibility permission is missing; cursor/zoom "
                        "tracking requires it.\n"
                        "[QuilloryCapture] Enable QuilloryCapture/Quillory in System Settings > "
                        "Privacy & Security > Accessibility.\n"
                        "[QuilloryCapture] Continuing without event tap; recording will not "
                        "include cursor/click analytics.\n");
    EXPECT_EQ(streams.out(), "");
    EXPECT_EQ(platform.permissionsSim.calls, std::vector<std::string>{"accessibility"});
  }
}

}  // namespace
}  // namespace qc
