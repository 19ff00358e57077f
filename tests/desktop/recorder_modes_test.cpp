// The shipped program's one-shot modes and start errors on a virtual desktop.
#include <gtest/gtest.h>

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
