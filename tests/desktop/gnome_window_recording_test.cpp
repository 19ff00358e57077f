// One window recorded through the ScreenCast portal's window source, with
// the shipped program on a private headless gnome-shell: the window picked
// in GNOME's own dialog once and kept, the file of the window alone at its
// size, bounds records as it is resized, and its close.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <thread>

#include <linux/input-event-codes.h>

#include "support/child_process.h"
#include "support/mutter_virtual_input.h"
#include "support/recorded_file.h"
#include "support/wayland_desktop.h"

namespace qc::test {
namespace {

using namespace std::chrono_literals;

// The dialog's place is known at this monitor size.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// The recorded terminal's size, without decorations.
constexpr int kWindowWidth = 480;
constexpr int kWindowHeight = 270;
constexpr int kFps = 30;
// The shell's resize animation takes a quarter of a second.
constexpr auto kAnimated = 1s;
// How long the window is held at a size after it was made to draw: the
// drawing reaches the file through the compositor, PipeWire and the
// encoder, which on a loaded machine (2 cores, some 15 busy tasks) took
// over 2 s. The file is searched for the drawing over all of it.
constexpr auto kRedrawn = 5s;
const Rgb kRed{0xff, 0, 0};

class GnomeSession {
 public:
  GnomeSession()
      : desktop_({.compositor = WaylandDesktop::Compositor::gnomeShell,
                  .width = kWidth,
                  .height = kHeight}),
        person_(desktop_.environment().at("DBUS_SESSION_BUS_ADDRESS")),
        program_(desktop_.userCopyOfProgram(QC_PROGRAM, QC_REAL_PROGRAM)),
        folder_(desktop_.userFolder("recordings")),
        state_{{"XDG_STATE_HOME", desktop_.userFolder("state")}} {}

  WaylandDesktop& desktop() { return desktop_; }
  MutterVirtualInput& person() { return person_; }
  std::string file(const std::string& name) const { return folder_ + "/" + name; }
  std::string stateFile(const std::string& name) const {
    return state_.at("XDG_STATE_HOME") + "/quillorycapture/" + name;
  }

  std::unique_ptr<ChildProcess> recorder(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{program_};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return desktop_.spawn(argv, state_);
  }

  struct Outcome {
    std::optional<int> status;
    std::string out;
    std::string err;
  };
  // A mode that ends by itself; act runs until it has.
  Outcome answer(
      const std::vector<std::string>& arguments, const std::function<void()>& act = [] {}) {
    auto run = recorder(arguments);
    run->closeStdin();
    std::optional<int> status;
    for (auto deadline = std::chrono::steady_clock::now() + 60s;
         !status && std::chrono::steady_clock::now() < deadline; status = run->waitForExit(300ms)) {
      act();
    }
    run->waitForOutputEnd(10s);
    return {status, run->stdoutText(), run->stderrText()};
  }

  // A foot terminal of kWindowWidth x kWindowHeight filled with one colour,
  // without decorations, once it runs its command. GNOME shows no program
  // its windows; the terminal running its command is the sign.
  std::unique_ptr<ChildProcess> showWindow(const std::string& title, const std::string& colour) {
    const std::string running = desktop_.runtimeDir() + "/running-" + title;
    auto window = desktop_.spawn({"foot", "-T", title, "-o", "colors.background=" + colour, "-o",
                                  "csd.preferred=none",
                                  "--window-size-pixels=" + std::to_string(kWindowWidth) + "x" +
                                      std::to_string(kWindowHeight),
                                  "sh", "-c", "touch " + running + " && exec sleep 600"});
    for (auto deadline = std::chrono::steady_clock::now() + 30s;
         std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(50ms)) {
      if (std::filesystem::exists(running)) {
        // One more moment for its first frame to reach the compositor.
        std::this_thread::sleep_for(300ms);
        return window;
      }
    }
    ADD_FAILURE() << "window " << title << " not shown: " << window->stderrText();
    return window;
  }

  // A red window of that title, kept as the dialog would leave its grant,
  // and a recording of it into file, once it started.
  struct Recording {
    std::unique_ptr<ChildProcess> window;
    std::unique_ptr<ChildProcess> run;
  };
  Recording recordRedWindow(const std::string& title, const std::string& file) {
    Recording recording{showWindow(title, "ff0000"), nullptr};
    desktop_.grantWindowWithoutDialog(state_.at("XDG_STATE_HOME"), "foot.desktop", title);
    recording.run = recorder({"--output", file, "--window-id", "0", "--fps", std::to_string(kFps)});
    EXPECT_TRUE(recording.run->waitForStderr("Recording started\n", 60s))
        << recording.run->stderrText();
    return recording;
  }

  // The shell animates a resize with the window's old picture, and the
  // window's cast sends its next image only when the window draws: once the
  // animation is over, a key the terminal echoes makes it draw. Returns once
  // that image has had time to reach the file.
  void redrawOnceSettled() {
    std::this_thread::sleep_for(kAnimated);
    person_.tap(KEY_SPACE);
    std::this_thread::sleep_for(kRedrawn);
  }

  // A shortcut of GNOME's: the Super key with another.
  void superWith(uint32_t key) {
    person_.key(KEY_LEFTMETA, true);
    person_.tap(key);
    person_.key(KEY_LEFTMETA, false);
  }

 private:
  WaylandDesktop desktop_;
  MutterVirtualInput person_;
  std::string program_;
  std::string folder_;
  ChildProcess::Environment state_;
};

std::vector<nlohmann::json> boundsRecords(ChildProcess& run) {
  std::vector<nlohmann::json> bounds;
  for (const std::string& line : run.stdoutLines()) {
    const auto record = nlohmann::json::parse(line);
    if (record.value("type", "") == "bounds") bounds.push_back(record);
  }
  return bounds;
}

// The bounds records once they satisfy done, which comes well within a few
// seconds even on a loaded machine (the poll runs every 100 ms); none when
// they never do.
using Records = std::vector<nlohmann::json>;
std::optional<Records> waitForBounds(ChildProcess& run,
                                     const std::function<bool(const Records&)>& done) {
  for (auto deadline = std::chrono::steady_clock::now() + 10s;
       std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(20ms)) {
    if (Records records = boundsRecords(run); done(records)) return records;
  }
  return std::nullopt;
}

bool hasSize(const nlohmann::json& record, double width, double height) {
  return record["x"] == 0.0 && record["y"] == 0.0 && record["width"] == width &&
         record["height"] == height && record["scaleFactor"] == 1.0;
}

// The frame shown at time is the whole window in red: its middle and three
// corners (the top left holds the terminal's text); else what is not.
std::string redFrameMisses(const std::string& file, double time, int width, int height) {
  const auto frame = DecodedFrame::at(file, time, width, height);
  if (!frame) return "no frame at " + std::to_string(time);
  std::ostringstream misses;
  for (const auto& [x, y] : {std::pair{width / 2, height / 2},
                             {4, height - 5},
                             {width - 5, height - 5},
                             {width - 5, 4}}) {
    if (!closeTo(frame->pixel(x, y), kRed))
      misses << x << "," << y << ": " << frame->pixel(x, y) << " ";
  }
  return misses.str();
}

void expectRedFrame(const std::string& file, double time, int width, int height) {
  EXPECT_EQ(redFrameMisses(file, time, width, height), "") << "at " << time;
}

int occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

struct FileSize {
  int width = 0;
  int height = 0;
};
FileSize videoSize(const std::string& file) {
  const nlohmann::json video = probeStreams(file)["streams"][0];
  if (video.value("codec_type", "") != "video") return {};
  return {video["width"].get<int>(), video["height"].get<int>()};
}

// A person picks the red window in GNOME's dialog once; the window's grant
// is kept beside the screen's (which it neither makes nor replaces), and a
// recording of it then asks nobody and holds the red window alone, at its
// size, though a blue one is open beside it.
TEST(GnomeWindowRecording, TheDialogGrantsAWindowOnceAndItsRecordingHoldsItAlone) {
  GnomeSession session;
  // The dialog lists the windows by age, which here is also by title: Red
  // in the second row, just below the middle, Share at the top right.
  auto blue = session.showWindow("Blue", "0000ff");
  auto red = session.showWindow("Red", "ff0000");
  const auto pickRedAndShare = [&] {
    session.person().click(kWidth / 2, kHeight / 2 + 96);
    session.person().click(kWidth / 2 + 212, kHeight / 2 - 128);
  };

  EXPECT_EQ(session.answer({"--check-screen-access", "--window-id", "0"}).out, "denied\n");
  const auto request =
      session.answer({"--request-screen-access", "--window-id", "0"}, pickRedAndShare);
  ASSERT_EQ(request.status, 0) << request.err << session.desktop().logs();
  EXPECT_EQ(request.out, "granted\n");
  EXPECT_EQ(request.err, "");
  EXPECT_EQ(session.desktop().chooserRuns(), 1);
  EXPECT_TRUE(std::filesystem::exists(session.stateFile("screencast-window-restore-token")));
  EXPECT_FALSE(std::filesystem::exists(session.stateFile("screencast-restore-token")));
  EXPECT_EQ(session.answer({"--check-screen-access", "--window-id", "0"}).out, "granted\n");
  EXPECT_EQ(session.answer({"--check-screen-access"}).out, "denied\n");

  const std::string file = session.file("red.mp4");
  auto run =
      session.recorder({"--output", file, "--window-id", "0", "--fps", std::to_string(kFps)});
  ASSERT_TRUE(run->waitForStderr("Recording started\n", 60s)) << run->stderrText();
  std::this_thread::sleep_for(1500ms);
  run->signal(SIGINT);
  ASSERT_EQ(run->waitForExit(30s), 0) << run->stderrText();
  run->waitForOutputEnd(10s);
  EXPECT_EQ(session.desktop().chooserRuns(), 1);
  EXPECT_NE(
      run->stderrText().find("screen cast: the desktop shares the window picked in its dialog"),
      std::string::npos)
      << run->stderrText();
  const auto bounds = boundsRecords(*run);
  ASSERT_EQ(bounds.size(), 1u) << run->stdoutText();
  EXPECT_TRUE(hasSize(bounds.front(), kWindowWidth, kWindowHeight)) << bounds.front();

  EXPECT_EQ(decodeErrors(file), "");
  const FileSize size = videoSize(file);
  EXPECT_EQ(size.width, kWindowWidth);
  EXPECT_EQ(size.height, kWindowHeight);
  expectRedFrame(file, 0.5, size.width, size.height);
  expectRedFrame(file, -0.1, size.width, size.height);
}

// Maximized and back: a bounds record for each new size, each unlike the one
// before, at 0,0 (GNOME's stream tells no place); the file keeps its start
// size and shows the whole window, scaled, once it drew at its new size.
TEST(GnomeWindowRecording, AResizedWindowGetsBoundsRecordsAndStaysWholeInTheFile) {
  GnomeSession session;
  const std::string file = session.file("resized.mp4");
  const auto [red, run] = session.recordRedWindow("Resized", file);
  ASSERT_FALSE(HasFailure());
  const auto started = std::chrono::steady_clock::now();
  const auto fileTime = [started] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  };
  // Maximized below the top bar, whose height is the shell's own.
  const auto isMaximized = [](const nlohmann::json& record) {
    return hasSize(record, kWidth, record["height"].get<double>()) &&
           record["height"] > double(kWindowHeight) && record["height"] <= double(kHeight);
  };
  session.superWith(KEY_UP);
  ASSERT_TRUE(waitForBounds(*run, [&](const Records& records) {
    return isMaximized(records.back());
  })) << run->stdoutText();
  // Kept maximized until the file holds a whole frame of it: when the window
  // draws at its new size, a loaded machine decides. The fragments written
  // so far are readable while the recording runs; the last second may not
  // be on the disk yet.
  std::string misses = "not looked at";
  for (double looked = fileTime(), until = looked + 30; !misses.empty() && fileTime() < until;) {
    session.redrawOnceSettled();
    for (; looked < fileTime() - 1 && !misses.empty(); looked += 0.25) {
      misses = redFrameMisses(file, looked, kWindowWidth, kWindowHeight);
    }
  }
  EXPECT_EQ(misses, "") << "no whole frame while maximized";

  session.superWith(KEY_DOWN);
  EXPECT_TRUE(waitForBounds(*run, [&](const Records& records) {
    return records.size() > 2 && hasSize(records.back(), kWindowWidth, kWindowHeight);
  })) << run->stdoutText();
  session.redrawOnceSettled();
  run->signal(SIGINT);
  ASSERT_EQ(run->waitForExit(30s), 0) << run->stderrText();
  run->waitForOutputEnd(10s);

  const Records bounds = boundsRecords(*run);
  ASSERT_GE(bounds.size(), 3u) << run->stdoutText();
  EXPECT_TRUE(hasSize(bounds.front(), kWindowWidth, kWindowHeight)) << bounds.front();
  EXPECT_TRUE(std::any_of(bounds.begin(), bounds.end(), isMaximized)) << run->stdoutText();
  EXPECT_TRUE(hasSize(bounds.back(), kWindowWidth, kWindowHeight)) << bounds.back();
  for (size_t i = 1; i < bounds.size(); ++i) {
    EXPECT_NE(bounds[i], bounds[i - 1]) << "a record that tells no change";
  }

  EXPECT_EQ(decodeErrors(file), "");
  const FileSize size = videoSize(file);
  EXPECT_EQ(size.width, kWindowWidth);
  EXPECT_EQ(size.height, kWindowHeight);
  // Restored: whole at the end.
  expectRedFrame(file, -0.1, size.width, size.height);
}

// The window closed under the recording: one line says so, the recording
// goes on until stopped, and the file is playable.
TEST(GnomeWindowRecording, AClosedWindowEndsTheStreamAndTheFileStaysPlayable) {
  GnomeSession session;
  const std::string file = session.file("closed.mp4");
  const auto [red, run] = session.recordRedWindow("Closing", file);
  ASSERT_FALSE(HasFailure());
  std::this_thread::sleep_for(1s);
  red->signal(SIGKILL);
  red->waitForExit(10s);
  const std::string closed =
      "[CaptureEngine] stream stopped with error: The captured window 0 was closed";
  EXPECT_TRUE(run->waitForStderr(closed, 10s)) << run->stderrText();
  std::this_thread::sleep_for(1s);
  ASSERT_FALSE(run->waitForExit(0ms)) << run->stderrText();
  run->signal(SIGINT);
  EXPECT_EQ(run->waitForExit(30s), 0) << run->stderrText();
  run->waitForOutputEnd(10s);
  const std::string err = run->stderrText();
  EXPECT_EQ(occurrences(err, "stream stopped with error"), 1) << err;

  EXPECT_EQ(decodeErrors(file), "");
  const FileSize size = videoSize(file);
  EXPECT_EQ(size.width, kWindowWidth);
  EXPECT_EQ(size.height, kWindowHeight);
  expectRedFrame(file, 0.5, size.width, size.height);
}

}  // namespace
}  // namespace qc::test
