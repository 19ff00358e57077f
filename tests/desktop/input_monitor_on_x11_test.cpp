// The input monitor on the real X11 tap and cursors: what a user does on the
// display becomes records on stdout. The other services are simulated and unused.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "input/event_monitor.h"
#include "platform/linux/input/x11_event_taps.h"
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
      : taps_(linux_desktop::makeX11EventTaps(queue)), cursors_(linux_desktop::makeX11Cursors()) {}
  platform::EventTapFactory& eventTaps() override { return *taps_; }
  platform::Cursors& cursors() override { return *cursors_; }

 private:
  std::unique_ptr<platform::EventTapFactory> taps_;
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
  // The module keeps a started monitor alive until it stops.
  void TearDown() override {
    monitor_->stop();
    EXPECT_EQ(test::schemaFaults(streams_.out(), test::StdoutContent::records), "");
  }

  // Serves the main queue until a record satisfies the predicate, or ~10 s.
  template <typename Predicate>
  bool serveUntil(Predicate done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      queue_.runFor(20ms);
      for (const auto& record : records(streams_.out())) {
        if (done(record)) return true;
      }
    }
    return false;
  }

  // Runs the commands, then moves to (1, 1) and serves until that move is
  // written; the records before it.
  std::vector<json> recordsOf(const std::vector<std::vector<std::string>>& commands) {
    const size_t before = records(streams_.out()).size();
    for (const auto& command : commands) desktop_->run(command);
    desktop_->run({"xdotool", "mousemove", "1", "1"});
    EXPECT_TRUE(serveUntil([](const json& r) { return r["type"] == "move" && r["x"] == 1; }));
    std::vector<json> all = records(streams_.out());
    std::vector<json> result;
    for (size_t i = before; i < all.size(); ++i) {
      if (all[i]["type"] == "move" && all[i]["x"] == 1) break;
      result.push_back(all[i]);
    }
    return result;
  }

  static std::unique_ptr<VirtualDesktop> desktop_;
  test::CapturedStreams streams_;
  platform::MainQueue queue_;
  X11InputPlatform platform_{queue_};
  std::shared_ptr<EventMonitor> monitor_ = std::make_shared<EventMonitor>(platform_, queue_);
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
                            {"xdotool", "click", "7"}});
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

TEST_F(InputMonitorOnX11Test, WhilePausedNothingIsWrittenOrCounted) {
  monitor_->pause();
  // A tap of its own shows when the display's events have come through.
  std::vector<platform::TapEvent> witnessed;
  auto witness = platform_.eventTaps().createTap(
      1 << platform::kEventRightMouseUp,
      [&](uint32_t, const platform::TapEvent& event) { witnessed.push_back(event); });
  witness->addToMainRunLoop();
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
