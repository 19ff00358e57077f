// The input monitor on the real X11 tap and cursors: what a user does on the
// display becomes records on stdout. The other services are simulated and unused.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/key_injector.h"
#include "input/event_monitor.h"
#include "platform/linux/input/x11_input_taps.h"
#include "platform/linux/x11/x11_cursors.h"
#include "sim/sim_platform.h"
#include "support/captured_streams.h"
#include "support/protocol_schemas.h"
#include "support/virtual_desktop.h"

namespace qc {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::VirtualDesktop;

class X11InputPlatform : public sim::SimPlatform {
 public:
  explicit X11InputPlatform(platform::MainQueue& queue)
      : taps_(linux_desktop::makeX11InputTaps(queue)), cursors_(linux_desktop::makeX11Cursors()) {}
  platform::InputTaps& inputTaps() override { return *taps_; }
  platform::Cursors& cursors() override { return *cursors_; }

 private:
  std::unique_ptr<platform::InputTaps> taps_;
  std::unique_ptr<platform::Cursors> cursors_;
};

std::vector<json> records(const std::string& text) {
  std::vector<json> parsed;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) parsed.push_back(json::parse(line));
  return parsed;
}

class InputMonitorOnX11Test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    desktop_ = std::make_unique<VirtualDesktop>(VirtualDesktop::Options{});
    setenv("DISPLAY", desktop_->display().c_str(), 1);
  }
  static void TearDownTestSuite() { desktop_.reset(); }

  void SetUp() override {
    desktop_->run({"xdotool", "mousemove", "640", "360"});
    monitor_->start();
  }
  void TearDown() override {
    monitor_->stop();
    EXPECT_EQ(test::schemaFaults(streams_.out(), test::StdoutContent::records), "");
  }

  // Serves the main queue until a record from the first'th on satisfies the
  // predicate, or ~10 s.
  template <typename Predicate>
  bool serveUntil(Predicate done, size_t first = 0) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      queue_.runFor(20ms);
      const std::vector<json> all = records(streams_.out());
      for (size_t i = first; i < all.size(); ++i) {
        if (done(all[i])) return true;
      }
    }
    return false;
  }

  // Runs the commands, then moves to (1, 1) or (2, 2), whichever the pointer
  // is not at, and serves until that move is written; the records before it.
  std::vector<json> recordsOf(const std::vector<std::vector<std::string>>& commands) {
    const size_t before = records(streams_.out()).size();
    for (const auto& command : commands) desktop_->run(command);
    endMark_ = endMark_ == 1 ? 2 : 1;
    desktop_->run({"xdotool", "mousemove", std::to_string(endMark_), std::to_string(endMark_)});
    auto isEndMark = [this](const json& r) {
      return r["type"] == "move" && r["x"] == endMark_ && r["y"] == endMark_;
    };
    EXPECT_TRUE(serveUntil(isEndMark, before));
    std::vector<json> all = records(streams_.out());
    std::vector<json> result;
    for (size_t i = before; i < all.size() && !isEndMark(all[i]); ++i) result.push_back(all[i]);
    return result;
  }

  static std::unique_ptr<VirtualDesktop> desktop_;
  test::CapturedStreams streams_;
  platform::MainQueue queue_;
  int endMark_ = 2;  // where recordsOf moved the pointer last
  X11InputPlatform platform_{queue_};
  std::unique_ptr<EventMonitor> monitor_ = std::make_unique<EventMonitor>(platform_, queue_);
};

std::unique_ptr<VirtualDesktop> InputMonitorOnX11Test::desktop_;

TEST_F(InputMonitorOnX11Test, PointerActionsGiveRecordsInOrderAndTheSummaryCountsThem) {
  auto written = recordsOf({{"xdotool", "mousemove", "100", "200"},
                            {"xdotool", "click", "1"},
                            {"xdotool", "click", "3"},
                            {"xdotool", "click", "2"},
                            {"xdotool", "mousedown", "3"},
                            {"xdotool", "mousemove", "120", "210"},
                            {"xdotool", "mouseup", "3"},
                            {"xdotool", "click", "4"},
                            {"xdotool", "click", "5"},
                            {"xdotool", "click", "6"},
                            {"xdotool", "click", "7"},
                            // Only the left and right buttons, and drags with them, are reported.
                            {"xdotool", "mousedown", "2"},
                            {"xdotool", "mousemove", "130", "220"},
                            {"xdotool", "mouseup", "2"}});
  const std::vector<json> expected = {
      {{"type", "move"}, {"x", 100}, {"y", 200}},
      {{"type", "mousedown"}, {"x", 100}, {"y", 200}, {"button", "left"}},
      {{"type", "mouseup"}, {"x", 100}, {"y", 200}, {"button", "left"}},
      {{"type", "mousedown"}, {"x", 100}, {"y", 200}, {"button", "right"}},
      {{"type", "mouseup"}, {"x", 100}, {"y", 200}, {"button", "right"}},
      {{"type", "mousedown"}, {"x", 100}, {"y", 200}, {"button", "right"}},
      {{"type", "move"}, {"x", 120}, {"y", 210}},
      {{"type", "mouseup"}, {"x", 120}, {"y", 210}, {"button", "right"}},
      {{"type", "scroll"}, {"x", 120}, {"y", 210}, {"deltaX", 0}, {"deltaY", 1}},
      {{"type", "scroll"}, {"x", 120}, {"y", 210}, {"deltaX", 0}, {"deltaY", -1}},
      {{"type", "scroll"}, {"x", 120}, {"y", 210}, {"deltaX", 1}, {"deltaY", 0}},
      {{"type", "scroll"}, {"x", 120}, {"y", 210}, {"deltaX", -1}, {"deltaY", 0}},
  };
  ASSERT_EQ(written.size(), expected.size()) << json(written).dump(1);
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(written[i].dump());
    for (const auto& [key, value] : expected[i].items()) EXPECT_EQ(written[i][key], value) << key;
    EXPECT_EQ(written[i].contains("button"), expected[i].contains("button"));
    EXPECT_EQ(written[i]["cursorType"], "default");
  }
  monitor_->stop();
  // The moves: to (100, 200), the drag and the closing move to (1, 1).
  EXPECT_NE(streams_.err().find("[EventMonitor] summary: move=3 down=3 up=3 scroll=4 keydown=0 "
                                "keyup=0\n"),
            std::string::npos)
      << streams_.err();
}

TEST_F(InputMonitorOnX11Test, TypedSentenceRevealsNoCharacter) {
  const std::string sentence = "meet me at 9, by the old mill.";
  auto written = recordsOf({{"xdotool", "type", "--delay", "15", sentence}});
  size_t keyDowns = 0;
  for (const auto& record : written) {
    SCOPED_TRACE(record.dump());
    EXPECT_TRUE(record["type"] == "keydown" || record["type"] == "keyup");
    EXPECT_TRUE(record["keyCategory"] == "character" || record["keyCategory"] == "whitespace");
    EXPECT_FALSE(record.contains("keyLabel"));
    if (record["type"] == "keydown") ++keyDowns;
  }
  EXPECT_EQ(keyDowns, sentence.size());
  // No string anywhere in the output names a key.
  for (const auto& record : written) {
    for (const auto& [key, value] : record.items()) {
      if (value.is_string()) {
        EXPECT_GT(value.get<std::string>().size(), 1u) << key;
      }
    }
  }
}

TEST_F(InputMonitorOnX11Test, HeldLetterRepeatsWithoutALabel) {
  auto written = recordsOf({{"sh", "-c", "xdotool keydown a && sleep 1 && xdotool keyup a"}});
  ASSERT_GE(written.size(), 3u);
  EXPECT_EQ(written.front()["repeat"], false);
  EXPECT_EQ(written.back()["type"], "keyup");
  for (size_t i = 1; i + 1 < written.size(); ++i) {
    EXPECT_EQ(written[i]["type"], "keydown");
    EXPECT_EQ(written[i]["repeat"], true);
    EXPECT_FALSE(written[i].contains("keyLabel"));
  }
}

// A key record's type, category, label ("" for none) and modifiers
// (meta, ctrl, alt, shift).
struct KeyRecord {
  std::string type;
  std::string category;
  std::string label;
  std::array<int, 4> modifiers = {};
};

std::vector<KeyRecord> keyRecordsOf(const std::vector<json>& written) {
  std::vector<KeyRecord> keys;
  for (const auto& record : written) {
    // A loaded machine may hold a key past the repeat delay.
    if (record["type"] != "keydown" && record["type"] != "keyup") continue;
    if (record["repeat"] == true) continue;
    const json& m = record["modifiers"];
    keys.push_back(
        {record["type"].get<std::string>(),
         record["keyCategory"].get<std::string>(),
         record.value("keyLabel", ""),
         {m["meta"].get<int>(), m["ctrl"].get<int>(), m["alt"].get<int>(), m["shift"].get<int>()}});
  }
  return keys;
}

std::string describe(const std::vector<KeyRecord>& keys) {
  std::string text;
  for (const auto& key : keys) {
    text += key.type + " " + key.category + " '" + key.label + "' " +
            std::to_string(key.modifiers[0]) + std::to_string(key.modifiers[1]) +
            std::to_string(key.modifiers[2]) + std::to_string(key.modifiers[3]) + "\n";
  }
  return text;
}

bool operator==(const KeyRecord& a, const KeyRecord& b) {
  return a.type == b.type && a.category == b.category && a.label == b.label &&
         a.modifiers == b.modifiers;
}

TEST_F(InputMonitorOnX11Test, KeysGiveTheirCategoriesLabelsAndModifiers) {
  constexpr std::array<int, 4> kNone = {0, 0, 0, 0};
  constexpr std::array<int, 4> kCtrl = {0, 1, 0, 0};
  constexpr std::array<int, 4> kShift = {0, 0, 0, 1};
  struct Case {
    std::vector<std::string> xdotoolArguments;
    std::vector<KeyRecord> expected;
  };
  auto pressAndRelease = [](const std::string& category, const std::string& label) {
    return std::vector<KeyRecord>{{"keydown", category, label}, {"keyup", category, label}};
  };
  const Case cases[] = {
      {{"key", "Print"}, pressAndRelease("system", "F13")},
      {{"key", "Scroll_Lock"}, pressAndRelease("system", "F14")},
      {{"key", "Pause"}, pressAndRelease("system", "F15")},
      {{"key", "Insert"}, pressAndRelease("navigation", "Help")},
      {{"key", "KP_End"}, pressAndRelease("character", "")},
      {{"key", "ctrl+c"},
       {{"keydown", "modifier", "Ctrl", kCtrl},
        {"keydown", "shortcut", "C", kCtrl},
        {"keyup", "modifier", "Ctrl", kNone},
        {"keyup", "character", "", kNone}}},
      {{"key", "shift+Tab"},
       {{"keydown", "modifier", "Shift", kShift},
        {"keydown", "whitespace", "Tab", kShift},
        {"keyup", "modifier", "Shift", kNone},
        {"keyup", "whitespace", "", kNone}}},
      // Caps Lock reports its presses only: on, then off.
      {{"key", "Caps_Lock", "a", "Caps_Lock"},
       {{"keydown", "modifier", "Caps Lock"},
        {"keydown", "character", ""},
        {"keyup", "character", ""},
        {"keyup", "modifier", "Caps Lock"}}},
      // Releasing one Control key while the other is held leaves Control engaged.
      {{"keydown", "Control_L", "keydown", "Control_R", "keyup", "Control_L", "keyup", "Control_R"},
       {{"keydown", "modifier", "Ctrl", kCtrl},
        {"keydown", "modifier", "Ctrl", kCtrl},
        {"keydown", "modifier", "Ctrl", kCtrl},
        {"keyup", "modifier", "Ctrl", kNone}}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> command = {"xdotool"};
    command.insert(command.end(), c.xdotoolArguments.begin(), c.xdotoolArguments.end());
    const auto keys = keyRecordsOf(recordsOf({command}));
    EXPECT_EQ(keys, c.expected) << c.xdotoolArguments[1] << "\n" << describe(keys);
  }
}

// With Caps Lock made a Control key, Caps+C is a shortcut; with Alt and Super
// swapped, the Alt key is "meta".
TEST_F(InputMonitorOnX11Test, ModifierKeysAreWhatTheLayoutMakesThem) {
  struct Case {
    std::string option;
    unsigned modifierKey;
    std::string label;
    std::array<int, 4> engaged;
  };
  const Case cases[] = {
      {"ctrl:nocaps", test::KeyInjector::kCapsLockKey, "Ctrl", {0, 1, 0, 0}},
      {"altwin:swap_alt_win", test::KeyInjector::kLeftAltKey, "Cmd", {1, 0, 0, 0}},
  };
  test::KeyInjector injector;
  ASSERT_TRUE(injector.connected());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    ASSERT_EQ(desktop_->run({"setxkbmap", "-layout", "us", "-option", "", "-option", c.option}), 0);
    // The tap reads the layout when it starts.
    monitor_->stop();
    monitor_ = std::make_unique<EventMonitor>(platform_, queue_);
    monitor_->start();
    injector.chord(c.modifierKey, test::KeyInjector::kCKey);
    const auto keys = keyRecordsOf(recordsOf({}));
    EXPECT_EQ(keys, (std::vector<KeyRecord>{{"keydown", "modifier", c.label, c.engaged},
                                            {"keydown", "shortcut", "C", c.engaged},
                                            {"keyup", "shortcut", "C", c.engaged},
                                            {"keyup", "modifier", c.label, {0, 0, 0, 0}}}))
        << describe(keys);
  }
  ASSERT_EQ(desktop_->run({"setxkbmap", "-layout", "us", "-option", ""}), 0);
}

TEST_F(InputMonitorOnX11Test, WhilePausedNothingIsWrittenOrCounted) {
  monitor_->pause();
  // A tap of its own shows when the display's events have come through.
  std::vector<platform::InputEvent> witnessed;
  auto witness = platform_.inputTaps().startTap([&](const platform::InputEvent& event) {
    if (event.kind == platform::InputEvent::Kind::buttonReleased &&
        event.button == platform::PointerButton::right) {
      witnessed.push_back(event);
    }
  });
  ASSERT_TRUE(witness) << witness.error().description;
  for (const auto& command :
       std::vector<std::vector<std::string>>{{"xdotool", "mousemove", "300", "300"},
                                             {"xdotool", "click", "1"},
                                             {"xdotool", "key", "a"},
                                             {"xdotool", "click", "3"}}) {
    desktop_->run(command);
  }
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (witnessed.empty() && std::chrono::steady_clock::now() < deadline) queue_.runFor(20ms);
  ASSERT_EQ(witnessed.size(), 1u);
  queue_.runFor(300ms);
  EXPECT_EQ(streams_.out(), "");

  monitor_->resume();
  auto afterResume = recordsOf({{"xdotool", "click", "3"}});
  ASSERT_EQ(afterResume.size(), 2u);
  EXPECT_EQ(afterResume[0]["button"], "right");
  monitor_->stop();
  EXPECT_NE(streams_.err().find("summary: move=1 down=1 up=1 scroll=0 keydown=0 keyup=0\n"),
            std::string::npos)
      << streams_.err();
}

TEST_F(InputMonitorOnX11Test, CursorShapesOfWindowsAreReportedOncePerChange) {
  const std::vector<std::string> windowCursors = {"xterm", "hand2", "crosshair",
                                                  "sb_h_double_arrow", "unnamed-9x18"};
  for (size_t i = 0; i < windowCursors.size(); ++i) {
    auto& client =
        desktop_->spawn({std::string(QC_TEST_CLIENTS_DIR) + "/cursor_window",
                         std::to_string(10 + i * 110), "100", "100", "100", windowCursors[i]});
    ASSERT_TRUE(client.waitForStdout("ready", 10s)) << client.stderrText();
  }
  // The cursor poll measures y upwards from the bottom: 720 - 150.
  auto isShapeChange = [](const json& r) { return r["type"] == "move" && r["y"] == 570; };
  std::vector<std::string> types;
  for (size_t i = 0; i <= windowCursors.size(); ++i) {
    const int x = i < windowCursors.size() ? 60 + static_cast<int>(i) * 110 : 700;
    desktop_->run({"xdotool", "mousemove", std::to_string(x), "150"});
    ASSERT_TRUE(serveUntil([&](const json& r) { return isShapeChange(r) && r["x"] == x; }));
  }
  queue_.runFor(100ms);
  for (const auto& record : records(streams_.out())) {
    if (isShapeChange(record)) types.push_back(record["cursorType"]);
  }
  EXPECT_EQ(types, (std::vector<std::string>{"text", "pointer", "crosshair", "resize", "text",
                                             "default"}));
}

}  // namespace
}  // namespace qc
