// Recording a Wayland desktop through the ScreenCast portal and PipeWire,
// with the shipped program on a private headless sway and on a private
// headless mutter: what the file shows, its timing, and how every way the
// cast can end leaves a playable file.
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <thread>

#include "support/child_process.h"
#include "support/recorded_file.h"
#include "support/wayland_desktop.h"

namespace qc::test {
namespace {

using namespace std::chrono_literals;

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kFps = 30;
using Compositor = WaylandDesktop::Compositor;

// The session, its grant, and the recorder run as the session's user.
class Session {
 public:
  explicit Session(Compositor compositor)
      : Session({.compositor = compositor, .width = kWidth, .height = kHeight}) {}
  explicit Session(WaylandDesktop::Options options = {.width = kWidth, .height = kHeight})
      : desktop_(options),
        program_(desktop_.userCopyOfProgram(QC_PROGRAM, QC_REAL_PROGRAM)),
        folder_(desktop_.userFolder("recordings")),
        state_{{"XDG_STATE_HOME", desktop_.userFolder("state")}} {}

  WaylandDesktop& desktop() { return desktop_; }
  std::string file(const std::string& name) const { return folder_ + "/" + name; }

  std::unique_ptr<ChildProcess> recorder(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{program_};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return desktop_.spawn(argv, state_);
  }

  // On GNOME as the dialog would leave it; its own test clicks through it.
  bool grant() {
    if (desktop_.compositor() == Compositor::gnome) {
      desktop_.grantScreenWithoutDialog(state_.at("XDG_STATE_HOME"));
      return true;
    }
    auto request = recorder({"--request-screen-access"});
    request->closeStdin();
    return request->waitForExit(60s) == 0;
  }

  // Sway's tree of windows, as swaymsg prints it.
  std::string swayTree() {
    auto message = desktop_.spawn({"swaymsg", "-t", "get_tree"});
    message->waitForExit(10s);
    message->waitForOutputEnd(10s);
    return message->stdoutText();
  }

  // Replaces the kept grant with one the portal does not know.
  void forgetGrant() {
    std::ofstream(state_.at("XDG_STATE_HOME") + "/quillorycapture/screencast-restore-token",
                  std::ios::trunc)
        << "00000000-0000-0000-0000-000000000000";
  }

  // A foot terminal filled with one colour (over the whole screen: mutter
  // does not tile), once the compositor shows it. Mutter shows no program
  // its windows; there the sign is the terminal running its command.
  std::unique_ptr<ChildProcess> showWindow(const std::string& title, const std::string& colour) {
    const bool sway = desktop_.compositor() == Compositor::sway;
    const std::string running = desktop_.runtimeDir() + "/running-" + title;
    std::vector<std::string> foot{"foot",
                                  "-T",
                                  title,
                                  "-o",
                                  "colors.background=" + colour,
                                  "sh",
                                  "-c",
                                  "touch " + running + " && exec sleep 600"};
    if (!sway) foot.insert(foot.begin() + 1, "--fullscreen");
    auto window = desktop_.spawn(foot);
    const auto shown = [&] {
      return sway ? swayTree().find("\"name\": \"" + title + "\"") != std::string::npos
                  : std::filesystem::exists(running);
    };
    for (auto deadline = std::chrono::steady_clock::now() + 30s;
         std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(50ms)) {
      if (shown()) {
        // One more moment for its first frame to reach the screen.
        std::this_thread::sleep_for(200ms);
        return window;
      }
    }
    ADD_FAILURE() << "window " << title << " not shown: " << window->stderrText();
    return window;
  }

 private:
  WaylandDesktop desktop_;
  std::string program_;
  std::string folder_;
  ChildProcess::Environment state_;
};

double duration(const std::string& file) {
  const nlohmann::json probe = probeStreams(file);
  if (!probe.contains("format")) return 0;
  return std::stod(probe["format"]["duration"].get<std::string>());
}

// Whole frame intervals from the first frame, as on X11.
void expectOnTheFrameGrid(const std::string& file) {
  const std::vector<double> times = videoFrameTimes(file);
  ASSERT_FALSE(times.empty());
  for (double time : times) {
    const double slots = (time - times.front()) * kFps;
    EXPECT_NEAR(slots, std::round(slots), 0.01) << "frame at " << time;
  }
}

// A recording that ran for a second before something happened to the
// session: when that ended the cast, standard error says so once; either way
// the recording goes on until it is stopped, stops with status 0 and leaves
// a playable file, which holds that second (frames end with the cast), or
// all of it when the cast went on.
void expectTheRecordingGoesOn(ChildProcess& run, const WaylandDesktop& desktop,
                              const std::string& file, bool endsTheCast) {
  constexpr const char* kEnded = "[CaptureEngine] stream stopped with error: ";
  if (endsTheCast) {
    ASSERT_TRUE(run.waitForStderr(kEnded, 30s)) << run.stderrText() << desktop.logs();
  }
  std::this_thread::sleep_for(1s);
  ASSERT_FALSE(run.waitForExit(0ms)) << run.stderrText();
  run.signal(SIGINT);
  EXPECT_EQ(run.waitForExit(30s), 0) << run.stderrText();
  run.waitForOutputEnd(10s);
  const std::string err = run.stderrText();
  const size_t ended = err.find(kEnded);
  EXPECT_EQ(ended != std::string::npos, endsTheCast) << err;
  EXPECT_EQ(ended, err.rfind(kEnded)) << err;
  EXPECT_EQ(decodeErrors(file), "");
  EXPECT_GT(duration(file), endsTheCast ? 0.5 : 1.5);
}

class WaylandRecording : public testing::TestWithParam<Compositor> {};

TEST_P(WaylandRecording, ShowsTheWaylandWindowsOnTheFrameGridCutsPausesAndAsksNobodyAgain) {
  Session session(GetParam());
  ASSERT_TRUE(session.grant()) << session.desktop().logs();
  const int chooserRuns = session.desktop().chooserRuns();
  auto red = session.showWindow("Red", "ff0000");

  const std::string file = session.file("red.mp4");
  auto run = session.recorder({"--output", file, "--fps", std::to_string(kFps)});
  ASSERT_TRUE(session.desktop().waitForRecordingStart(*run, 60s))
      << run->stderrText() << session.desktop().logs();
  // The screen stays still: the compositor sends nothing, the file still
  // runs on. The paused second is cut out.
  std::this_thread::sleep_for(1s);
  run->writeToStdin("pause\n");
  std::this_thread::sleep_for(1s);
  run->writeToStdin("resume\n");
  std::this_thread::sleep_for(1s);
  run->signal(SIGINT);
  EXPECT_EQ(run->waitForExit(30s), 0) << run->stderrText();
  run->waitForOutputEnd(10s);

  const std::string err = run->stderrText();
  const bool sway = GetParam() == Compositor::sway;
  EXPECT_NE(err.find("[QuilloryCapture] desktop: Wayland display " +
                     session.desktop().environment().at("WAYLAND_DISPLAY") + ", compositor " +
                     (sway ? "sway" : "GNOME") + ", screen through the ScreenCast portal\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("[QuilloryCapture] screen cast: the desktop shares the area at 0,0 of " +
                     std::to_string(kWidth) + "x" + std::to_string(kHeight)),
            std::string::npos)
      << err;
  // xdg-desktop-portal-wlr gives no cursor metadata: said once, and the
  // recording goes on. GNOME's portal gives it.
  constexpr const char* kNoPointer =
      "[QuilloryCapture] warning: pointer positions and cursor shapes are not available on this "
      "desktop: its screen-cast portal gives no cursor metadata\n";
  if (GetParam() == Compositor::sway) {
    EXPECT_NE(err.find(kNoPointer), std::string::npos) << err;
    EXPECT_EQ(err.find(kNoPointer), err.rfind(kNoPointer)) << err;
  } else {
    EXPECT_EQ(err.find(kNoPointer), std::string::npos) << err;
  }
  EXPECT_EQ(session.desktop().chooserRuns(), chooserRuns);
  EXPECT_EQ(decodeErrors(file), "");
  EXPECT_GT(duration(file), 1.5);
  EXPECT_LT(duration(file), 2.6);
  expectOnTheFrameGrid(file);
  const auto frame = DecodedFrame::at(file, 1.0, kWidth, kHeight);
  ASSERT_TRUE(frame);
  EXPECT_TRUE(closeTo(frame->pixel(kWidth / 2, kHeight / 2), {255, 0, 0}))
      << frame->pixel(kWidth / 2, kHeight / 2);
}

// A piece of the session dying under the recording. Where it carried the
// cast, the recorder says so once and goes on until it is stopped; the
// portal's front end only brokered the cast, so the recording never notices.
// Either way the file is playable.
TEST_P(WaylandRecording, APieceOfTheSessionDyingLeavesAPlayableFile) {
  struct Case {
    std::string what;
    std::function<void(Session&)> end;
    bool endsTheCast;
  };
  const auto kill = [](const char* piece) {
    return [piece](Session& session) { session.desktop().kill(piece); };
  };
  const bool sway = GetParam() == Compositor::sway;
  const Case cases[] = {
      {"PipeWire killed", kill("pipewire"), true},
      {"portal backend killed", kill(sway ? "xdg-desktop-portal-wlr" : "xdg-desktop-portal-gnome"),
       true},
      {"compositor killed", kill(sway ? "sway" : "mutter"), true},
      {"portal killed", kill("xdg-desktop-portal"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session session(GetParam());
    ASSERT_TRUE(session.grant()) << session.desktop().logs();
    auto window = session.showWindow("Blue", "0000ff");
    const std::string file = session.file("ended.mp4");
    auto run = session.recorder({"--output", file, "--fps", std::to_string(kFps)});
    ASSERT_TRUE(session.desktop().waitForRecordingStart(*run, 60s))
        << run->stderrText() << session.desktop().logs();
    std::this_thread::sleep_for(1s);
    c.end(session);
    expectTheRecordingGoesOn(*run, session.desktop(), file, c.endsTheCast);
  }
}

// The desktop asks the user when there is no grant yet (the first
// recording) or one it no longer knows; a stop while it asks ends the wait at
// once, with status 0 and no file.
TEST_P(WaylandRecording, AStopWhileTheDesktopAsksEndsWithoutAFile) {
  for (const bool firstRecording : {true, false}) {
    SCOPED_TRACE(firstRecording ? "first recording" : "forgotten grant");
    Session session(GetParam());
    if (!firstRecording) {
      ASSERT_TRUE(session.grant()) << session.desktop().logs();
      session.forgetGrant();
    }
    session.desktop().chooserWaits();
    const int chooserRuns = session.desktop().chooserRuns();
    const std::string file = session.file("asked.mp4");
    auto run = session.recorder({"--output", file});
    for (auto deadline = std::chrono::steady_clock::now() + 30s;
         session.desktop().chooserRuns() == chooserRuns &&
         std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(20ms)) {
    }
    ASSERT_GT(session.desktop().chooserRuns(), chooserRuns) << run->stderrText();
    run->signal(SIGTERM);
    EXPECT_EQ(run->waitForExit(10s), 0) << run->stderrText();
    run->waitForOutputEnd(10s);
    EXPECT_EQ(run->stderrText().find("denied"), std::string::npos) << run->stderrText();
    EXPECT_EQ(run->stdoutText(), "");
    EXPECT_FALSE(std::filesystem::exists(file));
  }
}

INSTANTIATE_TEST_SUITE_P(Desktops, WaylandRecording,
                         testing::Values(Compositor::sway, Compositor::gnome),
                         [](const auto& info) {
                           return info.param == Compositor::sway ? "sway" : "gnome";
                         });

// The monitor the desktop shares unplugged while it is recorded: said once,
// the recording goes on without new frames until it is stopped, as when the
// X server goes away, and the file is playable. Mutter removes the monitor a
// screen-cast client plugged in once that client is gone. (Sway 1.7 has no
// command to unplug a headless output, and fails to disable one.)
TEST(WaylandRecordingOnGnome, TheSharedMonitorUnpluggedLeavesAPlayableFile) {
  Session session(Compositor::gnome);
  WaylandDesktop& desktop = session.desktop();
  auto monitor = desktop.spawn({desktop.userCopy(QC_TEST_CLIENTS_DIR "/mutter_virtual_monitor"),
                                std::to_string(kWidth), std::to_string(kHeight)});
  ASSERT_TRUE(monitor->waitForStdout("\n", 30s)) << monitor->stderrText() << desktop.logs();
  const std::string ready = monitor->stdoutText();
  ASSERT_EQ(ready.rfind("ready ", 0), 0u) << ready;
  desktop.grantScreenWithoutDialog(desktop.environment().at("XDG_STATE_HOME"),
                                   ready.substr(6, ready.size() - 7));

  const std::string file = session.file("unplugged.mp4");
  auto run = session.recorder({"--output", file, "--fps", std::to_string(kFps)});
  ASSERT_TRUE(session.desktop().waitForRecordingStart(*run, 60s))
      << run->stderrText() << session.desktop().logs();
  // Shares the new monitor, right of the desktop's own.
  EXPECT_NE(
      run->stderrText().find("[QuilloryCapture] screen cast: the desktop shares the area at " +
                             std::to_string(kWidth) + ",0 of " + std::to_string(kWidth) + "x" +
                             std::to_string(kHeight)),
      std::string::npos)
      << run->stderrText();
  std::this_thread::sleep_for(1s);
  monitor->signal(SIGTERM);
  expectTheRecordingGoesOn(*run, desktop, file, true);
  // Whether the stream or the portal's session tells first.
  EXPECT_NE(run->stderrText().find("[CaptureEngine] stream stopped with error: The desktop "),
            std::string::npos)
      << run->stderrText();
}

// A sway window of the given title, as --list-windows numbers it.
std::optional<long> listedWindowId(Session& session, const std::string& title) {
  auto list = session.recorder({"--list-windows"});
  list->closeStdin();
  if (list->waitForExit(30s) != 0) return std::nullopt;
  list->waitForOutputEnd(10s);
  const auto windows = nlohmann::json::parse(list->stdoutText());
  for (const auto& window : windows["windows"]) {
    if (window.value("windowTitle", "") == title) return window["windowID"].get<long>();
  }
  return std::nullopt;
}

bool isBounds(const nlohmann::json& record, double x, double y, double width, double height,
              double scale) {
  return record.value("type", "") == "bounds" && record["x"] == x && record["y"] == y &&
         record["width"] == width && record["height"] == height && record["scaleFactor"] == scale;
}

std::vector<nlohmann::json> records(ChildProcess& run) {
  std::vector<nlohmann::json> parsed;
  for (const std::string& line : run.stdoutLines()) parsed.push_back(nlohmann::json::parse(line));
  return parsed;
}

// The bounds poll reads sway's tree every 100 ms; a record comes well within
// a few seconds even on a loaded machine.
bool waitForBounds(ChildProcess& run, double x, double y, double width, double height,
                   double scale) {
  for (auto deadline = std::chrono::steady_clock::now() + 10s;
       std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(20ms)) {
    for (const auto& record : records(run)) {
      if (isBounds(record, x, y, width, height, scale)) return true;
    }
  }
  return false;
}

// The window floats above a tiled neighbour of another colour that fills the
// rest of the output, so a crop in the wrong place shows the neighbour. On
// an output of scale 2 the records stay in points and the file has the
// window's pixels.
TEST(WaylandRecordingOnSway, OneWindowIsTheOutputCutToItFollowedAndOutlived) {
  for (const int scale : {1, 2}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    Session session({.width = kWidth * scale, .height = kHeight * scale});
    ASSERT_TRUE(session.desktop().swayCommand("output HEADLESS-1 scale " + std::to_string(scale)));
    ASSERT_TRUE(session.grant()) << session.desktop().logs();
    auto neighbour = session.showWindow("Neighbour", "00ff00");
    auto target = session.showWindow("Target", "0000ff");
    ASSERT_TRUE(session.desktop().swayCommand(
        "[title=Target] floating enable, border none, resize set 200 120, move position 100 60"));
    const std::optional<long> id = listedWindowId(session, "Target");
    ASSERT_TRUE(id);

    const std::string file = session.file("window.mp4");
    auto run = session.recorder(
        {"--output", file, "--window-id", std::to_string(*id), "--fps", std::to_string(kFps)});
    ASSERT_TRUE(session.desktop().waitForRecordingStart(*run, 60s))
        << run->stderrText() << session.desktop().logs();
    // The file's time of a moment: the first frame was written as it started.
    const auto started = std::chrono::steady_clock::now();
    const auto fileTime = [started] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    ASSERT_TRUE(waitForBounds(*run, 100, 60, 200, 120, scale)) << run->stdoutText();
    // A still screen: the compositor sends no image after a move's, so a
    // crop that kept the old place would show the neighbour until the next.
    std::vector<double> stillMoments;
    std::this_thread::sleep_for(1s);
    stillMoments.push_back(fileTime() - 0.3);

    ASSERT_TRUE(session.desktop().swayCommand("[title=Target] move position 300 150"));
    EXPECT_TRUE(waitForBounds(*run, 300, 150, 200, 120, scale)) << run->stdoutText();
    std::this_thread::sleep_for(1s);
    stillMoments.push_back(fileTime() - 0.3);
    // Sway keeps a resized floating window's centre; the move puts it back.
    ASSERT_TRUE(
        session.desktop().swayCommand("[title=Target] resize set 260 160, move position 300 150"));
    EXPECT_TRUE(waitForBounds(*run, 300, 150, 260, 160, scale)) << run->stdoutText();
    std::this_thread::sleep_for(1s);
    stillMoments.push_back(fileTime() - 0.3);

    target->signal(SIGKILL);
    target->waitForExit(10s);
    const std::string closed = "[CaptureEngine] stream stopped with error: The captured window " +
                               std::to_string(*id) + " was closed";
    EXPECT_TRUE(run->waitForStderr(closed, 10s)) << run->stderrText();
    std::this_thread::sleep_for(1s);
    ASSERT_FALSE(run->waitForExit(0ms)) << run->stderrText();
    run->signal(SIGINT);
    EXPECT_EQ(run->waitForExit(30s), 0) << run->stderrText();
    run->waitForOutputEnd(10s);
    for (const auto& record : records(*run)) EXPECT_EQ(record["type"], "bounds");
    EXPECT_TRUE(isBounds(records(*run).front(), 100, 60, 200, 120, scale)) << run->stdoutText();

    EXPECT_EQ(decodeErrors(file), "");
    const nlohmann::json video = probeStreams(file)["streams"][0];
    ASSERT_EQ(video["codec_type"], "video");
    const int width = video["width"], height = video["height"];
    EXPECT_EQ(width, 200 * scale);
    EXPECT_EQ(height, 120 * scale);
    // At each place, moved and resized (scaled to the file's size): blue
    // throughout, never the neighbour. A busy encoder may have dropped the
    // last repeats of a still screen, so the video can end early. (The
    // frame at the window's close is left out: sway may draw the output
    // without the window before it tells that the window closed.)
    const std::vector<double> times = videoFrameTimes(file);
    ASSERT_FALSE(times.empty());
    const double lastFrame = times.back() - times.front();
    const Rgb blue{0, 0, 0xff};
    for (const double moment : stillMoments) {
      const double time = std::min(moment, lastFrame);
      SCOPED_TRACE(time);
      const auto frame = DecodedFrame::at(file, time, width, height);
      ASSERT_TRUE(frame);
      for (const auto& [x, y] :
           {std::pair{4, 4}, {width / 2, height / 2}, {width - 5, height - 5}}) {
        EXPECT_TRUE(closeTo(frame->pixel(x, y), blue))
            << x << "," << y << ": " << frame->pixel(x, y);
      }
    }
  }
}

// A screen that stays still between two recordings: sway's portal sends a
// new cast's first image only once the screen changes after its last cast,
// yet the second recording starts as any other, and its first frame shows
// what the screen shows (the shared output at any scale, or the window cut
// from it). The portal's images take over when the screen changes.
TEST(WaylandRecordingOnSway, ARecordingOfAStillScreenStartsWithWhatItShows) {
  struct Case {
    const char* what;
    int scale;
    bool window;
  };
  const Case cases[] = {
      {"display", 1, false}, {"display at scale 2", 2, false}, {"window", 1, true}};
  const Rgb background{0x20, 0x40, 0x60}, changed{0xc0, 0xc0, 0x00}, magenta{0xff, 0, 0xff};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session session({.width = kWidth * c.scale, .height = kHeight * c.scale});
    WaylandDesktop& desktop = session.desktop();
    ASSERT_TRUE(desktop.swayCommand("output HEADLESS-1 scale " + std::to_string(c.scale) +
                                    " bg #204060 solid_color"));
    ASSERT_TRUE(session.grant()) << desktop.logs();
    auto window = session.showWindow("Still", "ff00ff");
    ASSERT_TRUE(desktop.swayCommand(
        "[title=Still] floating enable, border none, resize set 200 120, move position 100 60"));
    std::vector<std::string> arguments{"--fps", std::to_string(kFps)};
    if (c.window) {
      const std::optional<long> id = listedWindowId(session, "Still");
      ASSERT_TRUE(id);
      arguments.insert(arguments.end(), {"--window-id", std::to_string(*id)});
    }
    // The terminal draws itself anew at its new size, which the first
    // recording's cast gets; then all is still.
    std::this_thread::sleep_for(1s);
    auto first = session.recorder({"--output", session.file("first.mp4")});
    ASSERT_TRUE(first->waitForStderr("Recording started\n", 20s))
        << first->stderrText() << desktop.logs();
    std::this_thread::sleep_for(500ms);
    first->signal(SIGINT);
    ASSERT_EQ(first->waitForExit(30s), 0) << first->stderrText();

    const std::string file = session.file("still.mp4");
    arguments.insert(arguments.end(), {"--output", file});
    auto run = session.recorder(arguments);
    ASSERT_TRUE(run->waitForStderr("Recording started\n", 20s))
        << run->stderrText() << desktop.logs();
    std::this_thread::sleep_for(1s);
    if (!c.window) {
      // sway starts a new background client for it: the file's last second
      // shows the change.
      ASSERT_TRUE(desktop.swayCommand("output * bg #c0c000 solid_color"));
      std::this_thread::sleep_for(2s);
    }
    run->signal(SIGINT);
    EXPECT_EQ(run->waitForExit(30s), 0) << run->stderrText();
    run->waitForOutputEnd(10s);
    EXPECT_EQ(decodeErrors(file), "");

    const nlohmann::json video = probeStreams(file)["streams"][0];
    ASSERT_EQ(video["codec_type"], "video");
    const int width = video["width"], height = video["height"];
    const auto start = DecodedFrame::at(file, 0, width, height);
    ASSERT_TRUE(start);
    if (c.window) {
      EXPECT_EQ(width, 200);
      EXPECT_EQ(height, 120);
      for (const auto& [x, y] :
           {std::pair{4, 4}, {width / 2, height / 2}, {width - 5, height - 5}}) {
        EXPECT_TRUE(closeTo(start->pixel(x, y), magenta))
            << x << "," << y << ": " << start->pixel(x, y);
      }
      continue;
    }
    // Points of the display to the file's pixels.
    const auto at = [&](const DecodedFrame& frame, int x, int y) {
      return frame.pixel(x * width / kWidth, y * height / kHeight);
    };
    EXPECT_TRUE(closeTo(at(*start, 200, 120), magenta)) << at(*start, 200, 120);
    EXPECT_TRUE(closeTo(at(*start, 500, 300), background)) << at(*start, 500, 300);
    // Unless an encoder too busy for the frame rate dropped the change's
    // image, which the recorder says.
    if (run->stderrText().find("dropped complete frame") != std::string::npos) continue;
    const auto last = DecodedFrame::at(file, -0.1, width, height);
    ASSERT_TRUE(last);
    EXPECT_TRUE(closeTo(at(*last, 200, 120), magenta)) << at(*last, 200, 120);
    EXPECT_TRUE(closeTo(at(*last, 500, 300), changed))
        << at(*last, 500, 300) << run->stderrText() << desktop.logs();
  }
}

// Windows that cannot be recorded: a clear start error, status 1, no file.
TEST(WaylandRecordingOnSway, AWindowThatCannotBeRecordedIsAClearStartError) {
  Session session;
  ASSERT_TRUE(session.grant()) << session.desktop().logs();
  auto window = session.showWindow("Away", "00ff00");
  const std::optional<long> id = listedWindowId(session, "Away");
  ASSERT_TRUE(id);
  // A second output right of the shared one, which the grant does not cover.
  ASSERT_TRUE(session.desktop().swayCommand("create_output"));
  ASSERT_TRUE(
      session.desktop().swayCommand("output HEADLESS-2 position " + std::to_string(kWidth) + " 0"));
  ASSERT_TRUE(session.desktop().swayCommand("[title=Away] move to output HEADLESS-2"));

  struct Case {
    std::string what;
    long windowId;
    std::string error;
  };
  const Case cases[] = {
      {"unknown id", 987654, "Window id 987654 not found in shareable content"},
      {"on another output", *id,
       "The window " + std::to_string(*id) +
           " is on another screen than the one the desktop shares (the area at 0,0 of " +
           std::to_string(kWidth) + "x" + std::to_string(kHeight) + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = session.file("refused.mp4");
    auto run = session.recorder({"--output", file, "--window-id", std::to_string(c.windowId)});
    run->closeStdin();
    EXPECT_EQ(run->waitForExit(30s), 1);
    run->waitForOutputEnd(10s);
    EXPECT_NE(run->stderrText().find("QuilloryCapture start error: " + c.error), std::string::npos)
        << run->stderrText();
    EXPECT_FALSE(std::filesystem::exists(file));
  }
}

}  // namespace
}  // namespace qc::test
