#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line_options.h"
#include "app/quillory_capture.h"
#include "app/record_session.h"
#include "platform/main_queue.h"
#include "sim/sim_platform.h"
#include "support/captured_streams.h"

namespace qc {
namespace {

std::string describe(const CommandLineOptions& o) {
  std::ostringstream text;
  const auto identifier = [](std::optional<uint32_t> id) {
    return id ? std::to_string(*id) : std::string("<absent>");
  };
  text << "displayIndex=" << o.displayIndex << " displayId=" << identifier(o.displayId)
       << " windowId=" << identifier(o.windowId)
       << " exclude=" << o.excludeWindowTitle.value_or("<absent>")
       << " output=" << o.outputPath.value_or("<absent>") << " fps=" << o.fps
       << " list=" << o.listWindows << " check=" << o.checkScreenAccess
       << " request=" << o.requestScreenAccess << " version=" << o.version;
  return text.str();
}

const char* modeName(Mode mode) {
  switch (mode) {
    case Mode::checkScreenAccess:
      return "check";
    case Mode::requestScreenAccess:
      return "request";
    case Mode::listWindows:
      return "list";
    case Mode::record:
      return "record";
    case Mode::version:
      return "version";
    case Mode::outputRequired:
      return "output required";
  }
  return "?";
}

struct Case {
  std::vector<std::string> arguments;  // after the program name
  std::function<void(CommandLineOptions&)> expectedChanges;
  Mode mode;
  std::optional<int> status;  // none for the record mode, which runs until a signal
};

const std::string kOutputRequired = "QuilloryCapture: --output <path> is required\n";

TEST(CommandLine, OptionsFieldsModeAndStatus) {
  const std::vector<Case> cases = {
      {{"--fps", "30"}, [](auto& o) { o.fps = 30; }, Mode::outputRequired, 1},
      {{"--output"}, [](auto&) {}, Mode::outputRequired, 1},
      {{"--output", "--fps", "30"}, [](auto& o) { o.outputPath = "--fps"; }, Mode::record, {}},
      {{"--output", "a.mp4", "--output", "b.mp4"},
       [](auto& o) { o.outputPath = "b.mp4"; },
       Mode::record,
       {}},
      {{"--output=a.mp4"}, [](auto&) {}, Mode::outputRequired, 1},
      {{"--display-id", "-1", "--window-id", "4294967297", "--output", "x"},
       [](auto& o) {
         o.displayId = 4294967295u;
         o.windowId = 1;
         o.outputPath = "x";
       },
       Mode::record,
       {}},
      {{"--display-id", "7", "--display-id", "abc", "--output", "x"},
       [](auto& o) {
         o.displayId = 0;
         o.outputPath = "x";
       },
       Mode::record,
       {}},
      {{"--display", "abc", "--fps", "30fps", "--output", "x"},
       [](auto& o) {
         o.fps = 30;
         o.outputPath = "x";
       },
       Mode::record,
       {}},
      {{"--display", "  -3", "--fps", "-5", "--output", "x"},
       [](auto& o) {
         o.displayIndex = -3;
         o.fps = -5;
         o.outputPath = "x";
       },
       Mode::record,
       {}},
      {{"--check-screen-access", "--list-windows", "--output", "x.mp4", "--fps", "10"},
       [](auto& o) {
         o.checkScreenAccess = true;
         o.listWindows = true;
         o.outputPath = "x.mp4";
         o.fps = 10;
       },
       Mode::checkScreenAccess,
       0},
      {{"--list-windows", "--request-screen-access"},
       [](auto& o) {
         o.listWindows = true;
         o.requestScreenAccess = true;
       },
       Mode::requestScreenAccess,
       0},
      {{"--output", "x.mp4", "--list-windows"},
       [](auto& o) {
         o.outputPath = "x.mp4";
         o.listWindows = true;
       },
       Mode::listWindows,
       0},
      // A path is bytes, whatever their encoding.
      {{"--output", "caf\xe9.mp4"},
       [](auto& o) { o.outputPath = "caf\xe9.mp4"; },
       Mode::record,
       {}},
      {{"--output", "a.mp4", "--output", "\xc0\xaf"},
       [](auto& o) { o.outputPath = "\xc0\xaf"; },
       Mode::record,
       {}},
      {{"--exclude-window-title", "Überlay", "--exclude-window-title", "\xed\xa0\x80",
        "--list-windows"},
       [](auto& o) { o.listWindows = true; },
       Mode::listWindows,
       0},
      {{"--exclude-window-title", "Überlay", "--Output", "x", "-o", "--list-windows",
        "--window-id"},
       [](auto& o) {
         o.excludeWindowTitle = "Überlay";
         o.listWindows = true;
       },
       Mode::listWindows,
       0},
      // --version answers only when no other mode applies.
      {{"--version"}, [](auto& o) { o.version = true; }, Mode::version, 0},
      {{"--version", "--output", "x.mp4"},
       [](auto& o) {
         o.version = true;
         o.outputPath = "x.mp4";
       },
       Mode::record,
       {}},
      {{"--list-windows", "--version"},
       [](auto& o) {
         o.listWindows = true;
         o.version = true;
       },
       Mode::listWindows,
       0},
      {{"--version", "--check-screen-access"},
       [](auto& o) {
         o.version = true;
         o.checkScreenAccess = true;
       },
       Mode::checkScreenAccess,
       0},
      {{"--output", "--version"}, [](auto& o) { o.outputPath = "--version"; }, Mode::record, {}},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv{"QuilloryCapture"};
    for (const std::string& argument : c.arguments) argv.push_back(argument.c_str());
    std::string where = "arguments:";
    for (const std::string& argument : c.arguments) where += " " + argument;
    SCOPED_TRACE(where);

    CommandLineOptions expected;
    c.expectedChanges(expected);
    const CommandLineOptions parsed = parseCommandLine(argv.size(), argv.data());
    EXPECT_EQ(describe(parsed), describe(expected));
    EXPECT_STREQ(modeName(selectMode(parsed)), modeName(c.mode));
    if (!c.status) continue;  // the record mode is run in the child-process tests

    sim::SimPlatform platform;
    platform::MainQueue mainQueue;
    test::CapturedStreams streams;
    std::vector<char*> mutableArgv;
    std::vector<std::string> copies(argv.begin(), argv.end());
    for (std::string& copy : copies) mutableArgv.push_back(copy.data());
    EXPECT_EQ(runQuilloryCapture(mutableArgv.size(), mutableArgv.data(), platform, mainQueue),
              *c.status);
    if (c.mode == Mode::outputRequired) {
      EXPECT_EQ(streams.err(), kOutputRequired);
      EXPECT_EQ(streams.out(), "");
    }
    if (c.mode == Mode::version) {
      EXPECT_THAT(streams.out(),
                  testing::MatchesRegex("QuilloryCapture [0-9]+\\.[0-9]+\\.[0-9]+ \\(revision "
                                        "([0-9a-f]+|unknown)\\)\n"));
      EXPECT_EQ(streams.err(), "");
      EXPECT_TRUE(platform.permissionsSim.calls.empty());
    }
  }
}

TEST(CommandLine, NoArgumentsAtAllAsksForTheOutputAndTouchesNothing) {
  sim::SimPlatform platform;
  platform::MainQueue mainQueue;
  test::CapturedStreams streams;
  char name[] = "QuilloryCapture";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(runQuilloryCapture(1, argv, platform, mainQueue), 1);
  EXPECT_EQ(streams.err(), kOutputRequired);
  EXPECT_EQ(streams.out(), "");
  EXPECT_TRUE(platform.permissionsSim.calls.empty());
}

TEST(CommandLine, RecordModeWithoutPermissionStopsAtTheGate) {
  sim::SimPlatform platform;
  platform.permissionsSim.screenAnswers = {platform::PermissionAdvice{}};
  platform.permissionsSim.requestAnswer = platform::PermissionAdvice{};
  platform::MainQueue mainQueue;
  test::CapturedStreams streams;
  char name[] = "QuilloryCapture";
  char option[] = "--output";
  char path[] = "x.mp4";
  char* argv[] = {name, option, path, nullptr};
  EXPECT_EQ(runQuilloryCapture(3, argv, platform, mainQueue), 1);
  EXPECT_EQ(streams.out(), "");
  EXPECT_NE(streams.err().find("[QuilloryCapture] Permission denied."), std::string::npos);
  EXPECT_EQ(platform.permissionsSim.calls,
            (std::vector<std::string>{"screenAccess", "requestScreenAccess"}));
  EXPECT_EQ(platform.content.queries, 0);
}

}  // namespace
}  // namespace qc
