// The shipped program's one-shot modes and start errors on a virtual desktop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "recorder_harness.h"

namespace qc::test {
namespace {

// A display number no server listens on.
std::string unusedDisplay() {
  for (int number = 900;; ++number) {
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)) &&
        !std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")) {
      return ":" + std::to_string(number);
    }
  }
}

class RecorderModes : public SharedDesktopTest<RecorderModes> {};

TEST_F(RecorderModes, CheckModeAnswersGrantedOnTheDisplayAndDeniedWithoutOne) {
  struct Case {
    std::string display;
    std::string answer;
    int status;
  };
  for (const Case& check :
       {Case{desktop_->display(), "granted\n", 0}, Case{unusedDisplay(), "denied\n", 1}}) {
    SCOPED_TRACE(check.display);
    ChildProcess program({kProgram, "--check-screen-access"}, {{"DISPLAY", check.display}});
    EXPECT_EQ(program.waitForExit(60s), check.status);
    ASSERT_TRUE(program.waitForOutputEnd(10s));
    EXPECT_EQ(program.stdoutText(), check.answer);
    if (check.status == 0) {
      EXPECT_EQ(program.stderrText(), "");
    }
  }
}

TEST_F(RecorderModes, StartErrorsEndInOneLineAndStatusOne) {
  const std::string existing = scratch_.file("existing.mp4");
  std::ofstream(existing) << "an earlier recording";
  struct Case {
    std::vector<std::string> arguments;
    std::string description;  // empty: any
  };
  const Case cases[] = {
      {{"--output", scratch_.file("a.mp4"), "--window-id", "4000000"},
       "Window id 4000000 not found in shareable content"},
      {{"--output", scratch_.file("b.mp4"), "--display", "5"},
       "Display index 5 out of range (found 1)"},
      {{"--output", existing}, ""},
      {{"--output", "/proc/qc-recording.mp4"}, ""},
  };
  for (const Case& start : cases) {
    SCOPED_TRACE(start.arguments.back());
    RecorderRun run(*desktop_, start.arguments);
    EXPECT_EQ(run.waitForEnd(), 1);
    const std::string prefix = "QuilloryCapture start error: ";
    const auto errorLines = run.stderrLinesStartingWith(prefix);
    ASSERT_EQ(errorLines.size(), 1u) << run.process().stderrText();
    const std::string text = run.process().stderrText();
    EXPECT_TRUE(text.ends_with(errorLines.front() + "\n")) << text;
    if (!start.description.empty()) {
      EXPECT_EQ(errorLines.front(), prefix + start.description);
    }
    EXPECT_EQ(run.process().stdoutText(), "");
  }
  std::ifstream kept(existing);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "an earlier recording");
  EXPECT_FALSE(std::filesystem::exists(scratch_.file("a.mp4")));
  EXPECT_FALSE(std::filesystem::exists(scratch_.file("b.mp4")));
}

// A display the program cannot open is named on the last line, with why and
// what to do on this desktop.
TEST_F(RecorderModes, ADisplayThatCannotBeOpenedIsNamedWithWhyAndWhatToDo) {
  VirtualDesktop locked({.width = 320, .height = 240, .authorised = true});
  const std::string otherCookie = scratch_.file("other-authority");
  ASSERT_EQ(std::system(("xauth -q -f " + otherCookie + " add " + locked.display() +
                         " . 0123456789abcdef0123456789abcdef")
                            .c_str()),
            0);
  const std::string unused = unusedDisplay();
  const std::string denied = "[QuilloryCapture] Permission denied. ";
  const struct {
    ChildProcess::Environment environment;
    std::string lastLine;
  } cases[] = {
      {{{"DISPLAY", unused}},
       denied + "The X display " + unused + " is unreachable: no X server listens at " +
           "/tmp/.X11-unix/X" + unused.substr(1) +
           "; start it, or set DISPLAY to a display that runs.\n"},
      {{{"DISPLAY", "nonsense"}},
       denied + "DISPLAY=nonsense is not an X display name; set it to one such as :0.\n"},
      {{{"DISPLAY", locked.display()}, {"XAUTHORITY", otherCookie}},
       denied + "The X display " + locked.display() +
           " refused this program as unauthorised: its server takes none of the credentials in "
           "XAUTHORITY=" +
           otherCookie + "; set XAUTHORITY to that display's authority file.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lastLine);
    const std::string file = scratch_.file("unopened.mp4");
    ChildProcess program({kProgram, "--output", file}, c.environment);
    EXPECT_EQ(program.waitForExit(60s), 1);
    ASSERT_TRUE(program.waitForOutputEnd(10s));
    EXPECT_TRUE(program.stderrText().ends_with(c.lastLine)) << program.stderrText();
    EXPECT_EQ(program.stdoutText(), "");
    EXPECT_FALSE(std::filesystem::exists(file));
  }
  // With the display's own cookie the same program gets in.
  ChildProcess check({kProgram, "--check-screen-access"}, locked.environment());
  EXPECT_EQ(check.waitForExit(60s), 0) << check.stderrText();
}

// Without RECORD and with XInput 2 unusable, the input notice says which
// extensions are missing; the recording goes on without input.
TEST(RecorderInputExtensions, TheNoticeNamesTheMissingExtensions) {
  VirtualDesktop desktop(
      {.width = 320, .height = 240, .withoutExtensions = {"RECORD", "Generic Event Extension"}});
  ScratchFolder scratch;
  RecorderRun run(desktop, {"--output", scratch.file("no-input.mp4")});
  const std::string line = "[QuilloryCapture] The X server of display " + desktop.display() +
                           " lacks the RECORD and Generic Event Extension extensions that input "
                           "is observed through; start it with RECORD, or with XInputExtension "
                           "and the Generic Event Extension (Xorg and Xvfb have them unless "
                           "-extension turns one off).\n";
  ASSERT_TRUE(run.process().waitForStderr(line, 60s)) << run.process().stderrText();
  EXPECT_EQ(run.interruptAndWait(), 0) << run.process().stderrText();
  const std::string err = run.process().stderrText();
  const size_t at = err.find(line);
  EXPECT_EQ(err.find("[QuilloryCapture] Continuing without event tap", at), at + line.size())
      << err;
  EXPECT_EQ(err.find("System Settings"), std::string::npos) << err;
}

// A Linux path is bytes: one that is no UTF-8 is recorded to as given, and
// no record on standard output carries it.
TEST_F(RecorderModes, APathThatIsNoUtf8IsRecordedToAsGiven) {
  const std::string file = scratch_.file("caf\xe9.mp4");
  RecorderRun run(*desktop_, {"--output", file});
  ASSERT_TRUE(run.waitUntilRecording()) << run.process().stderrText();
  std::this_thread::sleep_for(500ms);
  ASSERT_EQ(run.interruptAndWait(), 0) << run.process().stderrText();
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(decodeErrors(file), "");
  EXPECT_EQ(run.process().stdoutText().find("caf"), std::string::npos)
      << run.process().stdoutText();
}

struct Area {
  double x = 0, y = 0, width = 0, height = 0;
};

// Where a client window is on the root window, as xwininfo reports it.
Area clientArea(VirtualDesktop& desktop, unsigned long id) {
  const std::string text =
      commandOutput({"xwininfo", "-id", std::to_string(id)}, desktop.environment());
  auto number = [&](const std::string& label) {
    const size_t at = text.find(label);
    return at == std::string::npos ? -1.0 : std::strtod(text.c_str() + at + label.size(), nullptr);
  };
  return {number("Absolute upper-left X:"), number("Absolute upper-left Y:"), number("Width:"),
          number("Height:")};
}

// With a window manager the listed bounds are the frame's, around the client.
class RecorderWindowList : public testing::TestWithParam<bool> {};

TEST_P(RecorderWindowList, ListsTheTestWindowsInOneLine) {
  const bool managed = GetParam();
  VirtualDesktop desktop({.width = 640, .height = 360, .windowManager = managed});
  struct Shown {
    std::string title;
    double x, y, width, height;
  };
  const Shown shown[] = {{"Alpha", 50, 60, 200, 120}, {"Beta ✓", 300, 100, 240, 150}};
  for (const Shown& window : shown) {
    showWindow(desktop,
               {window.title, "ff0000",
                std::to_string(int(window.width)) + "x" + std::to_string(int(window.height)) + "+" +
                    std::to_string(int(window.x)) + "+" + std::to_string(int(window.y))});
  }

  // A window manager decorates a window a little after it is mapped.
  auto decorated = [&](const nlohmann::json& entry) {
    for (const Shown& window : shown) {
      if (entry.value("windowTitle", "") == window.title) {
        return !managed || entry.value("height", 0.0) > window.height;
      }
    }
    return true;
  };
  std::string text;
  nlohmann::json windows;
  for (int attempt = 0; attempt < 100; ++attempt) {
    ChildProcess program({kProgram, "--list-windows"}, desktop.environment());
    ASSERT_EQ(program.waitForExit(60s), 0);
    ASSERT_TRUE(program.waitForOutputEnd(10s));
    text = program.stdoutText();
    windows = nlohmann::json::parse(text, nullptr, false)["windows"];
    int settled = 0;
    for (const auto& [key, entry] : windows.items()) settled += decorated(entry);
    if (windows.size() >= 2 && settled == static_cast<int>(windows.size())) break;
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(text.ends_with("\n"));
  EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
  EXPECT_EQ(schemaFaults(text, StdoutContent::windowDocument), "");

  for (const Shown& window : shown) {
    SCOPED_TRACE(window.title);
    const unsigned long id = windowIdOf(desktop, "^" + window.title.substr(0, 4));
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(windows.contains(std::to_string(id))) << text;
    const nlohmann::json& entry = windows[std::to_string(id)];
    EXPECT_EQ(entry["windowID"], id);
    EXPECT_EQ(entry["windowTitle"], window.title);
    EXPECT_EQ(entry["appName"], "ColourWindow");
    EXPECT_EQ(entry["scaleFactor"], 1.0);
    const double x = entry["x"], y = entry["y"], width = entry["width"], height = entry["height"];
    if (managed) {
      // The frame holds the client, where the window manager put it, and a title bar.
      const Area client = clientArea(desktop, id);
      EXPECT_LE(x, client.x);
      EXPECT_LT(y, client.y);
      EXPECT_GE(x + width, client.x + client.width);
      EXPECT_GE(y + height, client.y + client.height);
      EXPECT_EQ(client.width, window.width);
    } else {
      EXPECT_EQ(x, window.x);
      EXPECT_EQ(y, window.y);
      EXPECT_EQ(width, window.width);
      EXPECT_EQ(height, window.height);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutWindowManager, RecorderWindowList, testing::Bool(),
                         [](const auto& info) { return info.param ? "Managed" : "Bare"; });

}  // namespace
}  // namespace qc::test
