#include "app/window_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sim/sim_platform.h"
#include "support/captured_streams.h"

namespace qc {
namespace {

using platform::Rect;
using platform::Screen;
using platform::WindowDescription;

const Screen kLeft{{0, 0, 1000, 800}, 1, 1.0};
const Screen kRight{{1000, 0, 1000, 800}, 2, 2.0};
const Screen kUnscaled{{2000, 0, 500, 500}, 3, 0.0};

WindowDescription window(uint32_t number, Rect bounds) {
  WindowDescription description;
  description.id = number;
  description.bounds = bounds;
  return description;
}

TEST(WindowListing, DocumentKeepsOnlyPresentTextsAndUsableWindows) {
  sim::SimPlatform platform;
  platform.screensSim.set({kLeft, kRight, kUnscaled}, kLeft);
  platform.applications.applications[100] = {"Editor", "org.example.editor"};
  platform.applications.applications[300] = {std::nullopt, ""};

  std::vector<WindowDescription> list;
  WindowDescription full = window(11, {1100, 100, 400, 300});  // on the right screen
  full.pid = 100;
  full.appClass = "editor-bin";
  full.name = "notes.txt\n(2)";
  list.push_back(full);
  WindowDescription ended = window(12, {10, 20, 30, 40});  // owner process gone
  ended.pid = 200;
  ended.appClass = "ghost";
  list.push_back(ended);
  WindowDescription bare = window(13, {-400, -400, 100, 100});  // centre on no screen
  bare.name = "";
  list.push_back(bare);
  WindowDescription nameless = window(14, {2100, 100, 50, 50});  // screen scale 0
  nameless.pid = 300;
  nameless.appClass = "fallback";
  list.push_back(nameless);
  list.push_back(window(15, {0, 0, 0, 100}));
  list.push_back(window(16, {0, 0, 100, 0}));
  WindowDescription unbounded = window(17, {});
  unbounded.bounds.reset();
  list.push_back(unbounded);
  WindowDescription unnumbered = window(0, {0, 0, 10, 10});
  unnumbered.id.reset();
  list.push_back(unnumbered);
  WindowDescription first = window(18, {1, 2, 3, 4});
  first.appClass = "first";
  list.insert(list.begin(), first);
  WindowDescription again = window(18, {5, 6, 7, 8});  // a later duplicate replaces
  again.name = "second";
  list.push_back(again);
  platform.windows.setOnScreen(list);

  const nlohmann::json expected = nlohmann::json::parse(R"json({"windows":{
    "11":{"windowID":11,"appName":"Editor","windowTitle":"notes.txt\n(2)",
          "bundleId":"org.example.editor","x":1100.0,"y":100.0,"width":400.0,"height":300.0,
          "scaleFactor":2.0},
    "12":{"windowID":12,"appName":"ghost","x":10.0,"y":20.0,"width":30.0,"height":40.0,
          "scaleFactor":1.0},
    "18":{"windowID":18,"windowTitle":"second","x":5.0,"y":6.0,"width":7.0,"height":8.0,
          "scaleFactor":1.0},
    "13":{"windowID":13,"x":-400.0,"y":-400.0,"width":100.0,"height":100.0,"scaleFactor":1.0},
    "14":{"windowID":14,"appName":"fallback","x":2100.0,"y":100.0,"width":50.0,"height":50.0,
          "scaleFactor":1.0}}})json");

  test::CapturedStreams streams;
  EXPECT_EQ(runListWindowsMode(platform), 0);
  const std::string out = streams.out();
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
  EXPECT_EQ(out.back(), '\n');
  EXPECT_EQ(nlohmann::json::parse(out), expected);
  EXPECT_TRUE(nlohmann::json::parse(out)["windows"]["11"]["windowID"].is_number_integer());
  EXPECT_EQ(streams.err(), "");
  EXPECT_EQ(platform.permissionsSim.calls, (std::vector<std::string>{"connect", "screenAccess"}));
}

TEST(WindowListing, ScaleFactorOfTheScreenThatDecides) {
  struct Case {
    std::vector<Screen> screens;
    std::optional<Screen> main;
    Rect bounds;
    double scale;
  };
  const std::vector<Case> cases = {
      {{kLeft, kRight}, kLeft, {1500, 10, 100, 100}, 2.0},         // centre on the second screen
      {{kLeft, kRight}, kRight, {-500, -500, 10, 10}, 2.0},        // on none: the main screen
      {{kRight, kLeft}, std::nullopt, {-500, -500, 10, 10}, 2.0},  // no main: the first
      {{kUnscaled}, kUnscaled, {2100, 10, 10, 10}, 1.0},           // scale 0 counts as 1
      {{}, std::nullopt, {0, 0, 10, 10}, 1.0},                     // no screen at all
      {{kLeft, kRight}, kLeft, {900, 0, 200, 10}, 2.0},  // centre on the shared edge: right
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bounds.x);
    sim::SimPlatform platform;
    platform.screensSim.set(c.screens, c.main);
    platform.windows.setOnScreen(std::vector<WindowDescription>{window(1, c.bounds)});
    const auto document =
        windowDocument(platform.windows, platform.applications, platform.screensSim);
    EXPECT_EQ(document["windows"]["1"]["scaleFactor"], c.scale);
  }
}

TEST(WindowListing, NoWindowsGiveAnEmptyObject) {
  for (const bool missing : {true, false}) {
    sim::SimPlatform platform;
    if (missing) {
      platform.windows.setOnScreen(std::nullopt);
    } else {
      platform.windows.setOnScreen(std::vector<WindowDescription>{window(3, {0, 0, 0, 0})});
    }
    test::CapturedStreams streams;
    EXPECT_EQ(runListWindowsMode(platform), 0);
    EXPECT_EQ(streams.out(), "{\"windows\":{}}\n");
  }
}

TEST(WindowListing, UnserializableDocumentIsOneErrorLine) {
  sim::SimPlatform platform;
  WindowDescription bad = window(5, {0, 0, 10, 10});
  bad.name = "\xff\xfe";
  platform.windows.setOnScreen(std::vector<WindowDescription>{bad});
  test::CapturedStreams streams;
  EXPECT_EQ(runListWindowsMode(platform), 1);
  EXPECT_EQ(streams.out(), "");
  const std::string err = streams.err();
  EXPECT_EQ(err.rfind("QuilloryCapture list-windows error: ", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  EXPECT_EQ(err.back(), '\n');
}

TEST(WindowListing, WithoutPermissionNothingIsListed) {
  sim::SimPlatform platform;
  platform.permissionsSim.screenAnswers = {platform::PermissionAdvice{}};
  platform.permissionsSim.requestAnswer = platform::PermissionAdvice{};
  platform.windows.setOnScreen(std::vector<WindowDescription>{window(1, {0, 0, 10, 10})});
  test::CapturedStreams streams;
  EXPECT_EQ(runListWindowsMode(platform), 1);
  EXPECT_EQ(streams.out(), "");
  EXPECT_EQ(streams.err(),
            "[QuilloryCapture] Screen Recording permission is missing for the helper process.\n"
            "[QuilloryCapture] Requesting permission...\n"
            "[QuilloryCapture] Permission denied. Enable QuilloryCapture/Quillory in System "
            "Settings > Privacy & Security > Screen Recording.\n");
  EXPECT_EQ(platform.permissionsSim.calls,
            (std::vector<std::string>{"connect", "screenAccess", "requestScreenAccess"}));
}

}  // namespace
}  // namespace qc
