// The pointer on a Wayland desktop as the screen cast's cursor metadata
// shows it, on a headless GNOME whose pointer mutter's remote-desktop service
// moves: "move" records where the pointer went, and the cursor's shape as a
// window under it sets it.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/child_process.h"
#include "support/mutter_virtual_input.h"
#include "support/wayland_desktop.h"

namespace qc::test {
namespace {

using namespace std::chrono_literals;

constexpr int kWidth = 640;
constexpr int kHeight = 360;

// The first record the predicate takes, once written; none after the wait
// (by default a generous one).
template <typename Predicate>
std::optional<nlohmann::json> waitForRecord(ChildProcess& run, Predicate matches,
                                            std::chrono::milliseconds wait = 30s) {
  for (auto deadline = std::chrono::steady_clock::now() + wait;
       std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(50ms)) {
    for (const std::string& line : run.stdoutLines()) {
      const auto record = nlohmann::json::parse(line, nullptr, false);
      if (!record.is_discarded() && matches(record)) return record;
    }
  }
  return std::nullopt;
}

bool near(const nlohmann::json& value, double expected) {
  return value.is_number() && std::fabs(value.get<double>() - expected) <= 1.0;
}

TEST(WaylandPointerOnGnome, MovesFollowThePointerAndItsShapeIsRecorded) {
  WaylandDesktop desktop(
      {.compositor = WaylandDesktop::Compositor::gnome, .width = kWidth, .height = kHeight});
  // Before the recorder's stream: until it exists mutter has no pointer.
  MutterVirtualInput pointer(desktop.environment().at("DBUS_SESSION_BUS_ADDRESS"));
  pointer.moveTo(5, 5);
  const std::string state = desktop.userFolder("state");
  desktop.grantScreenWithoutDialog(state);
  const std::string folder = desktop.userFolder("recordings");

  const std::string program = desktop.userCopyOfProgram(QC_PROGRAM, QC_REAL_PROGRAM);
  auto run = desktop.spawn({program, "--output", folder + "/pointer.mp4", "--fps", "30"},
                           {{"XDG_STATE_HOME", state}});
  ASSERT_TRUE(run->waitForStderr("Recording started\n", 60s)) << run->stderrText();
  ASSERT_TRUE(run->waitForStderr("[EventMonitor] CGEventTap enabled\n", 30s)) << run->stderrText();

  const auto movedTo = [&](double x, double y) {
    return waitForRecord(*run, [&](const nlohmann::json& r) {
      return r.value("type", "") == "move" && near(r["x"], x) && near(r["y"], y);
    });
  };
  // The empty desktop's corners and middle, with its default cursor.
  const std::pair<double, double> spots[] = {
      {20, 20}, {620, 20}, {20, 340}, {620, 340}, {320, 180}};
  for (const auto& [x, y] : spots) {
    SCOPED_TRACE(testing::Message() << x << "," << y);
    pointer.moveTo(x, y);
    const auto moved = movedTo(x, y);
    ASSERT_TRUE(moved) << run->stdoutText() << run->stderrText();
    EXPECT_EQ((*moved)["cursorType"], "default");
  }
  // A window over the whole screen sets a cursor of the theme as the pointer
  // enters it, as toolkits do; each change is a record of its own, measured
  // up from the bottom edge, where the pointer was as mutter gave the new
  // window the pointer or where it moved over it next.
  struct ThemeCursor {
    const char* name;
    const char* type;
  };
  const ThemeCursor cursors[] = {
      {"hand2", "pointer"}, {"xterm", "text"}, {"crosshair", "crosshair"}, {"grabbing", "grab"}};
  std::vector<std::pair<double, double>> visited = {spots[std::size(spots) - 1]};
  const auto visitedSpot = [&](const nlohmann::json& record) {
    return std::any_of(visited.begin(), visited.end(), [&](const auto& spot) {
      return near(record["x"], spot.first) &&
             (near(record["y"], spot.second) || near(record["y"], kHeight - spot.second));
    });
  };
  for (const auto& [name, type] : cursors) {
    SCOPED_TRACE(name);
    // On a busy machine mutter 43 can put an empty picture in the cast when a
    // window sets its cursor before mutter has loaded it, and sends no other
    // until the cursor changes again: then the window is shown afresh.
    std::optional<nlohmann::json> shape;
    for (int attempt = 0; attempt < 3 && !shape; ++attempt) {
      auto window =
          desktop.spawn({desktop.userCopy(QC_TEST_CLIENTS_DIR "/wayland_cursor_window"), name});
      ASSERT_TRUE(window->waitForStdout("ready\n", 30s)) << window->stderrText() << desktop.logs();
      // Mutter gives a window that has just appeared the pointer at a later
      // move, on a busy machine not always at the first.
      const double x = visited.back().first + 10;
      bool entered = false;
      for (int nudge = 0; nudge < 10 && !entered; ++nudge) {
        visited.emplace_back(x, 200 + nudge % 2);
        pointer.moveTo(visited.back().first, visited.back().second);
        entered = window->waitForStdout("entered\n", 1s);
      }
      ASSERT_TRUE(entered) << window->stderrText() << desktop.logs();
      shape = waitForRecord(
          *run, [&](const nlohmann::json& r) { return r.value("cursorType", "") == type; }, 10s);
    }
    ASSERT_TRUE(shape) << run->stdoutText();
    EXPECT_TRUE(visitedSpot(*shape)) << shape->dump();
  }

  run->signal(SIGINT);
  EXPECT_EQ(run->waitForExit(30s), 0) << run->stderrText();
}

}  // namespace
}  // namespace qc::test
