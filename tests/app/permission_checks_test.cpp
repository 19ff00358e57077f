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

// The calls' names in the simulated platform's log.
const std::string kCheck = "screenAccess";
const std::string kRequest = "requestScreenAccess";
const std::string kOpen = "connect";

// The system's answers: the first check, the request, the check after it.
struct Answers {
  bool check;
  bool request;
  bool recheck;
};

platform::Access grantedWhen(bool granted) {
  if (granted) return {};
  return platform::PermissionAdvice{};
}

void script(sim::SimPlatform& platform, Answers answers) {
  platform.permissionsSim.screenAnswers = {grantedWhen(answers.check),
                                           grantedWhen(answers.recheck)};
  platform.permissionsSim.requestAnswer = grantedWhen(answers.request);
}

struct GateCase {
  Answers answers;
  bool permitted;
  std::vector<std::string> calls;
  std::string err;
};

TEST(ScreenCapturePermission, GateOnEverySequenceOfAnswers) {
  const std::vector<GateCase> cases = {
      {{true, false, false}, true, {kCheck}, ""},
      {{false, false, true}, false, {kCheck, kRequest}, kMissing + kRequesting + kDenied},
      {{false, true, false}, false, {kCheck, kRequest, kCheck}, kMissing + kRequesting + kDenied},
      {{false, true, true}, true, {kCheck, kRequest, kCheck}, kMissing + kRequesting + kGranted},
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
      {check, {true, true, true}, 0, "granted\n", {kCheck}},
      {check, {false, true, true}, 1, "denied\n", {kCheck}},
      // The request mode opens the display connection before anything else.
      {request, {true, false, false}, 0, "granted\n", {kOpen, kCheck}},
      {request, {false, false, true}, 1, "denied\n", {kOpen, kCheck, kRequest}},
      {request, {false, true, false}, 1, "denied\n", {kOpen, kCheck, kRequest, kCheck}},
      {request, {false, true, true}, 0, "granted\n", {kOpen, kCheck, kRequest, kCheck}},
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
// names what the user can do there, after the refusal that ended the asking.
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
      {{Kind::displayUnusable, "The X display :7 is unreachable: no X server listens at here"},
       prefix + "The X display :7 is unreachable: no X server listens at here.\n"},
  };
  // Refusals that did not end the asking: their advice is never the line.
  const platform::PermissionAdvice firstCheck{Kind::refused, "the first check's"};
  const platform::PermissionAdvice recheck{Kind::noPortal, "the recheck's"};
  for (const bool requestRefused : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << (requestRefused ? "request: " : "recheck: ") << c.line);
      sim::SimPlatform platform;
      sim::SimPermissions& permissions = platform.permissionsSim;
      permissions.screenAnswers = {firstCheck, requestRefused ? recheck : c.advice};
      permissions.requestAnswer = requestRefused ? platform::Access(c.advice) : platform::Access();
      test::CapturedStreams streams;
      EXPECT_FALSE(ensureScreenCapturePermission(platform.permissions()));
      EXPECT_EQ(streams.err(), kMissing + kRequesting + c.line);
    }
  }
}

// A desktop that knows why input cannot be observed says so on the second
// line, in place of the settings page of another system.
TEST(AccessibilityNotice, TheSecondLineFollowsTheDesktopsAdvice) {
  using Kind = platform::PermissionAdvice::Kind;
  const struct {
    platform::PermissionAdvice advice;
    std::string line;
  } cases[] = {
      {{Kind::inputDevices, "add the user to the input group"},
       "[QuilloryCapture] On this desktop input is read from the input devices; add the user to "
       "the input group.\n"},
      {{Kind::inputUnobservable, "The X server of display :7 has neither RECORD nor XInput"},
       "[QuilloryCapture] The X server of display :7 has neither RECORD nor XInput.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    sim::SimPlatform platform;
    platform.permissionsSim.inputAnswer = c.advice;
    test::CapturedStreams streams;
    showAccessibilityNotice(platform.permissions());
    EXPECT_EQ(streams.err(),
              "[QuilloryCapture] Accessibility permission is missing; cursor/zoom tracking "
              "requires it.\n" +
                  c.line +
                  "[QuilloryCapture] Continuing without event tap; recording will not include "
                  "cursor/click analytics.\n");
  }
}

TEST(AccessibilityNotice, ThreeLinesOnlyWhenNotTrusted) {
  for (const bool trusted : {true, false}) {
    sim::SimPlatform platform;
    platform.permissionsSim.inputAnswer = grantedWhen(trusted);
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
    EXPECT_EQ(platform.permissionsSim.calls, std::vector<std::string>{"inputAccess"});
  }
}

}  // namespace
}  // namespace qc
