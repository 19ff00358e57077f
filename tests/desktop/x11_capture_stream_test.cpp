// The X11 capture stream on a private virtual desktop: complete and idle
// samples, scaling, window capture through XComposite, exclusion by window,
// and errors through the delegate.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

#include "platform/linux/capture/x11_capture_stream.h"
#include "platform/linux/monotonic_host_clock.h"
#include "platform/linux/x11/x11_screens.h"
#include "platform/linux/x11/x11_window_list.h"
#include "support/virtual_desktop.h"

namespace qc {
namespace {

using namespace std::chrono_literals;
using platform::MediaSample;

const std::string kColourWindow = std::string(QC_TEST_CLIENTS_DIR) + "/colour_window";

struct Colour {
  uint8_t red, green, blue;
  bool operator==(const Colour&) const = default;
};
constexpr Colour kRed{0xff, 0, 0};
constexpr Colour kCyan{0, 0xff, 0xff};
constexpr Colour kGreen{0, 0xff, 0};
constexpr Colour kBlue{0, 0, 0xff};
constexpr Colour kYellow{0xff, 0xff, 0};
constexpr Colour kRoot{0x30, 0x80, 0x30};

void PrintTo(const Colour& c, std::ostream* os) {
  *os << "rgb(" << int(c.red) << "," << int(c.green) << "," << int(c.blue) << ")";
}

Colour pixelAt(const platform::FrameImage& pixels, int x, int y) {
  const uint8_t* p = pixels.bytes.data() + static_cast<size_t>(y) * pixels.bytesPerRow + x * 4;
  return {p[2], p[1], p[0]};
}

// Collects what a stream delivers, as the engine would receive it.
class Recorder : public platform::StreamOutput, public platform::StreamDelegate {
 public:
  void receiveScreenSample(platform::CaptureStream&, const MediaSample& sample) override {
    EXPECT_TRUE(queue->isCurrent());
    std::lock_guard lock(mutex);
    screen.push_back(sample);
    changed.notify_all();
  }
  void streamFailed(platform::CaptureStream&, const platform::Error& error) override {
    std::lock_guard lock(mutex);
    errors.push_back(error);
    changed.notify_all();
  }
  void streamNotice(platform::CaptureStream&, const std::string& notice) override {
    std::lock_guard lock(mutex);
    notices.push_back(notice);
    changed.notify_all();
  }

  // Waits until the predicate holds over the recorder's state; false on timeout.
  bool waitFor(const std::function<bool()>& done, std::chrono::seconds timeout = 30s) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, timeout, done);
  }

  // With mutex held: complete frames so far, and how many colours they showed at (x, y).
  std::pair<size_t, size_t> framesAndColoursAtLocked(int x, int y) {
    size_t frames = 0;
    std::set<std::tuple<int, int, int>> colours;
    for (const auto& sample : screen) {
      if (!sample.image) continue;
      ++frames;
      const Colour c = pixelAt(*sample.image, x, y);
      colours.insert({c.red, c.green, c.blue});
    }
    return {frames, colours.size()};
  }

  std::vector<MediaSample> completeFrames() {
    std::lock_guard lock(mutex);
    std::vector<MediaSample> result;
    for (const auto& sample : screen) {
      if (sample.frameStatus == platform::FrameStatus::complete) result.push_back(sample);
    }
    return result;
  }

  std::shared_ptr<platform::SerialQueue> queue =
      std::make_shared<platform::SerialQueue>("test.samples");
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<MediaSample> screen;      // guarded by mutex
  std::vector<platform::Error> errors;  // guarded by mutex
  std::vector<std::string> notices;     // guarded by mutex
};

class X11CaptureStream : public testing::Test {
 protected:
  void start(test::VirtualDesktop::Options options) {
    desktop_ = std::make_unique<test::VirtualDesktop>(options);
    setenv("DISPLAY", desktop_->display().c_str(), 1);
    ASSERT_EQ(desktop_->run({"xsetroot", "-solid", "#308030"}), 0);
  }

  test::ChildProcess& show(const std::string& title, const std::string& colour,
                           const std::string& geometry, bool blink = false) {
    std::vector<std::string> argv{kColourWindow, title, colour, geometry};
    if (blink) argv.push_back("blink");
    auto& client = desktop_->spawn(argv);
    EXPECT_TRUE(client.waitForStdout("shown", 30s));
    return client;
  }

  platform::WindowDescription listed(const std::string& title) {
    auto list = linux_desktop::makeX11WindowList();
    for (int attempt = 0; attempt < 300; ++attempt) {
      const auto windows = list->onScreenWindows();
      if (!windows) {
        ADD_FAILURE() << windows.error().description;
        return {};
      }
      for (const auto& window : *windows) {
        if (window.name == title) return window;
      }
      std::this_thread::sleep_for(20ms);
    }
    ADD_FAILURE() << "no window " << title;
    return {};
  }

  platform::DisplayInfo display() {
    const auto screens = linux_desktop::makeX11Screens()->screens();
    EXPECT_EQ(screens.size(), 1u);
    return {screens.at(0).id.value_or(0), 1280, 720};
  }

  std::shared_ptr<platform::CaptureStream> startStream(const platform::StreamContent& content,
                                                       size_t width, size_t height,
                                                       platform::MediaTime interval) {
    platform::StreamSettings configuration;
    configuration.width = width;
    configuration.height = height;
    configuration.frameInterval = interval;
    auto stream = streams_->createStream(content, configuration, recorder_);
    EXPECT_TRUE(stream->attachOutput(recorder_, recorder_->queue).ok());
    std::promise<std::optional<platform::Error>> started;
    stream->start([&](platform::Result<void> result) {
      started.set_value(result ? std::nullopt : std::optional(result.error()));
    });
    auto result = started.get_future();
    EXPECT_EQ(result.wait_for(30s), std::future_status::ready);
    const auto error = result.get();
    EXPECT_FALSE(error) << error->description;
    return stream;
  }

  // Stops the stream; checks that nothing arrives after the completion and
  // that the completion ran off the sample queue.
  void stop(platform::CaptureStream& stream) {
    std::promise<bool> stopped;
    stream.stop([&](platform::Result<void> result) {
      EXPECT_TRUE(result.ok());
      stopped.set_value(recorder_->queue->isCurrent());
    });
    auto onQueue = stopped.get_future();
    ASSERT_EQ(onQueue.wait_for(30s), std::future_status::ready);
    EXPECT_FALSE(onQueue.get());
    recorder_->queue->drain();
    const size_t delivered = recorder_->screen.size();
    std::this_thread::sleep_for(200ms);
    recorder_->queue->drain();
    EXPECT_EQ(recorder_->screen.size(), delivered);
  }

  size_t completeCount() { return recorder_->completeFrames().size(); }

  std::unique_ptr<test::VirtualDesktop> desktop_;
  linux_desktop::MonotonicHostClock clock_;
  std::unique_ptr<platform::CaptureStreamFactory> streams_ =
      linux_desktop::makeX11CaptureStreams(clock_, linux_desktop::linkedMediaServicesAccess());
  std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
};

TEST_F(X11CaptureStream, ChangingDisplayGivesCompleteFramesAtTheConfiguredSize) {
  start({});
  show("Blinking", "ff0000", "200x100+100+100", true);
  struct Case {
    size_t width, height;
    int insideX, insideY, outsideX, outsideY;
  };
  for (const Case& c : {Case{1280, 720, 200, 150, 600, 500}, Case{640, 360, 100, 75, 300, 250}}) {
    SCOPED_TRACE(c.width);
    recorder_ = std::make_shared<Recorder>();
    auto stream = startStream(platform::StreamContent::forDisplay(display(), {}), c.width, c.height,
                              platform::MediaTime::make(1, 30));
    // Both colours of the blinking window, whatever the rhythm of blinks and grabs.
    ASSERT_TRUE(recorder_->waitFor([&] {
      const auto [frames, colours] = recorder_->framesAndColoursAtLocked(c.insideX, c.insideY);
      return frames >= 6 && colours >= 2;
    }));
    stop(*stream);
    const auto frames = recorder_->completeFrames();
    platform::MediaTime previous = platform::MediaTime::invalid();
    for (const auto& frame : frames) {
      ASSERT_TRUE(frame.image);
      ASSERT_EQ(frame.image->width, static_cast<int>(c.width));
      ASSERT_EQ(frame.image->height, static_cast<int>(c.height));
      const Colour inside = pixelAt(*frame.image, c.insideX, c.insideY);
      EXPECT_TRUE(inside == kRed || inside == kCyan) << testing::PrintToString(inside);
      EXPECT_EQ(pixelAt(*frame.image, c.outsideX, c.outsideY), kRoot);
      EXPECT_GT(platform::compare(frame.presentationTime(), previous), 0);
      previous = frame.presentationTime();
    }
  }
}

TEST_F(X11CaptureStream, StillDisplayGivesIdleSamplesAtAboutTheRate) {
  start({});
  show("Still", "0000ff", "200x100+100+100");
  auto stream = startStream(platform::StreamContent::forDisplay(display(), {}), 1280, 720,
                            platform::MediaTime::make(1, 20));
  std::this_thread::sleep_for(2s);
  stop(*stream);
  {
    std::lock_guard lock(recorder_->mutex);
    const auto& samples = recorder_->screen;
    ASSERT_GE(samples.size(), 10u);
    EXPECT_LE(samples.size(), 60u);
    EXPECT_EQ(samples.front().frameStatus, platform::FrameStatus::complete);
    size_t idle = 0;
    for (const auto& sample : samples) {
      if (sample.frameStatus != platform::FrameStatus::idle) continue;
      ++idle;
      EXPECT_FALSE(sample.image);
      EXPECT_TRUE(sample.presentationTime().isValid());
    }
    EXPECT_GE(idle, samples.size() - 3);
  }
  // A non-positive interval falls back to a sane rate instead of spinning.
  recorder_ = std::make_shared<Recorder>();
  stream = startStream(platform::StreamContent::forDisplay(display(), {}), 1280, 720,
                       platform::MediaTime::make(0, 30));
  std::this_thread::sleep_for(1s);
  stop(*stream);
  EXPECT_GE(recorder_->screen.size(), 10u);
  EXPECT_LE(recorder_->screen.size(), 200u);
}

TEST_F(X11CaptureStream, CoveredWindowShowsItsOwnPixels) {
  start({.windowManager = true});
  show("Covered", "ff0000", "300x200+100+100", true);
  show("Cover", "00ff00", "300x200+250+150");
  const auto covered = listed("Covered");
  const auto cover = listed("Cover");
  ASSERT_TRUE(covered.bounds && cover.bounds);
  ASSERT_GT(cover.bounds->x, covered.bounds->x);
  const auto width = static_cast<size_t>(covered.bounds->width);
  const auto height = static_cast<size_t>(covered.bounds->height);
  // Bottom right of the client area lies under the cover.
  const int coveredX = static_cast<int>(width) - 20;
  const int coveredY = static_cast<int>(height) - 20;
  ASSERT_GT(covered.bounds->x + coveredX, cover.bounds->x);
  ASSERT_GT(covered.bounds->y + coveredY, cover.bounds->y);
  auto stream = startStream(platform::StreamContent::forWindow({*covered.id, "Covered"}), width,
                            height, platform::MediaTime::make(1, 30));
  ASSERT_TRUE(recorder_->waitFor([&] {
    const auto [frames, colours] = recorder_->framesAndColoursAtLocked(coveredX, coveredY);
    return frames >= 6 && colours >= 2;
  })) << "the window keeps blinking, so its changes keep coming";
  stop(*stream);
  for (const auto& frame : recorder_->completeFrames()) {
    for (const auto& [x, y] : {std::pair{coveredX, coveredY}, {20, static_cast<int>(height) / 2}}) {
      const Colour colour = pixelAt(*frame.image, x, y);
      EXPECT_TRUE(colour == kRed || colour == kCyan) << testing::PrintToString(colour);
    }
  }
}

TEST_F(X11CaptureStream, ResizedWindowIsGrabbedAtItsNewSize) {
  start({.windowManager = true});
  show("Growing", "ff0000", "200x100+100+100");
  const auto growing = listed("Growing");
  auto stream = startStream(platform::StreamContent::forWindow({*growing.id, "Growing"}), 200, 100,
                            platform::MediaTime::make(1, 30));
  ASSERT_TRUE(recorder_->waitFor([&] { return !recorder_->screen.empty(); }));
  ASSERT_EQ(desktop_->run({"xdotool", "windowsize", std::to_string(*growing.id), "600", "400"}), 0);
  // Once grown, the frame's decorations shrink to a sliver of the scaled image
  // and the window fills the rest. The window manager grows the frame before
  // the window, so a frame in between may show the frame's bare background.
  ASSERT_TRUE(recorder_->waitFor([&] {
    for (const auto& sample : recorder_->screen) {
      if (sample.image && pixelAt(*sample.image, 5, 12) == kRed &&
          pixelAt(*sample.image, 100, 70) == kRed) {
        return true;
      }
    }
    return false;
  })) << "no frame after the resize shows the grown window";
  stop(*stream);
  for (const auto& frame : recorder_->completeFrames()) {
    EXPECT_EQ(frame.image->width, 200);
    EXPECT_EQ(frame.image->height, 100);
  }
}

TEST_F(X11CaptureStream, ExcludedWindowIsReplacedByWhatLiesBeneath) {
  start({.windowManager = true});
  show("Beneath", "0000ff", "300x200+100+100", true);
  show("Secret", "ff0000", "300x200+250+150");
  const auto secret = listed("Secret");
  auto stream =
      startStream(platform::StreamContent::forDisplay(display(), {{*secret.id, "Secret"}}), 1280,
                  720, platform::MediaTime::make(1, 30));
  ASSERT_TRUE(recorder_->waitFor([&] {
    const auto [frames, colours] = recorder_->framesAndColoursAtLocked(300, 200);
    return frames >= 6 && colours >= 2;
  })) << "the window beneath keeps changing, so its changes keep coming";
  stop(*stream);
  const auto frames = recorder_->completeFrames();
  const auto showsBeneath = [](const platform::MediaSample& frame) {
    const Colour overlap = pixelAt(*frame.image, 300, 200);
    return overlap == kBlue || overlap == kYellow;
  };
  // Right after redirection starts, a window's own pixmap holds its pixels
  // only once it has redrawn; from then on every frame must be right.
  const auto settled = std::ranges::find_if(frames, showsBeneath);
  ASSERT_NE(settled, frames.end());
  EXPECT_LE(settled - frames.begin(), 3);
  for (auto frame = settled; frame != frames.end(); ++frame) {
    // Where both overlap, the window beneath; where only the secret was, the desktop.
    EXPECT_TRUE(showsBeneath(*frame)) << testing::PrintToString(pixelAt(*frame->image, 300, 200));
    EXPECT_EQ(pixelAt(*frame->image, 500, 300), kRoot);
    EXPECT_EQ(pixelAt(*frame->image, 800, 600), kRoot);
  }
}

TEST_F(X11CaptureStream, WindowsOpenedDuringAnExclusionAppearForGoodAndTheExcludedNever) {
  start({.windowManager = true});
  show("Secret", "ff0000", "300x200+250+150");
  const auto secret = listed("Secret");
  ASSERT_TRUE(secret.bounds);
  const int secretX = static_cast<int>(secret.bounds->x + secret.bounds->width / 2);
  const int secretY = static_cast<int>(secret.bounds->y + secret.bounds->height / 2);
  auto stream =
      startStream(platform::StreamContent::forDisplay(display(), {{*secret.id, "Secret"}}), 1280,
                  720, platform::MediaTime::make(1, 30));
  struct Opened {
    std::string title, colour, geometry;
    Colour shows;
    int x = 0, y = 0;  // its centre, once listed
  };
  // Each is framed by the window manager while the stream runs.
  std::vector<Opened> opened{{"Late blue", "0000ff", "200x150+700+80", kBlue},
                             {"Late green", "00ff00", "200x150+950+400", kGreen},
                             {"Late yellow", "ffff00", "200x150+80+480", kYellow}};
  for (Opened& window : opened) {
    show(window.title, window.colour, window.geometry);
    const auto found = listed(window.title);
    ASSERT_TRUE(found.bounds);
    window.x = static_cast<int>(found.bounds->x + found.bounds->width / 2);
    window.y = static_cast<int>(found.bounds->y + found.bounds->height / 2);
  }
  ASSERT_TRUE(recorder_->waitFor([&] {
    for (const auto& sample : recorder_->screen) {
      if (sample.image && std::ranges::all_of(opened, [&](const Opened& window) {
            return pixelAt(*sample.image, window.x, window.y) == window.shows;
          })) {
        return true;
      }
    }
    return false;
  })) << "every window opened shows in some frame";
  std::this_thread::sleep_for(500ms);
  stop(*stream);

  const auto frames = recorder_->completeFrames();
  for (const Opened& window : opened) {
    SCOPED_TRACE(window.title);
    const auto shows = [&](const platform::MediaSample& frame) {
      return pixelAt(*frame.image, window.x, window.y) == window.shows;
    };
    const auto first = std::ranges::find_if(frames, shows);
    ASSERT_NE(first, frames.end());
    EXPECT_TRUE(std::all_of(first, frames.end(), shows)) << "a window shown vanished again";
  }
  for (const auto& frame : frames) {
    EXPECT_NE(pixelAt(*frame.image, secretX, secretY), kRed) << "the excluded window shows";
  }
}

TEST_F(X11CaptureStream, ClosingTheCapturedWindowIsReportedOnce) {
  start({.windowManager = true});
  auto& client = show("Doomed", "ff0000", "300x200+100+100");
  const auto doomed = listed("Doomed");
  auto stream = startStream(platform::StreamContent::forWindow({*doomed.id, "Doomed"}), 300, 200,
                            platform::MediaTime::make(1, 30));
  ASSERT_TRUE(recorder_->waitFor([&] { return !recorder_->screen.empty(); }));
  client.signal(SIGKILL);
  ASSERT_TRUE(recorder_->waitFor([&] { return !recorder_->errors.empty(); }));
  std::this_thread::sleep_for(300ms);
  {
    std::lock_guard lock(recorder_->mutex);
    ASSERT_EQ(recorder_->errors.size(), 1u);
    EXPECT_FALSE(recorder_->errors[0].description.empty());
  }
  stop(*stream);
}

TEST_F(X11CaptureStream, LosingTheDisplayIsReportedOnce) {
  start({});
  auto stream = startStream(platform::StreamContent::forDisplay(display(), {}), 1280, 720,
                            platform::MediaTime::make(1, 30));
  ASSERT_TRUE(recorder_->waitFor([&] { return !recorder_->screen.empty(); }));
  desktop_.reset();
  ASSERT_TRUE(recorder_->waitFor([&] { return !recorder_->errors.empty(); }));
  std::this_thread::sleep_for(300ms);
  {
    std::lock_guard lock(recorder_->mutex);
    EXPECT_EQ(recorder_->errors.size(), 1u);
  }
  stop(*stream);
}

TEST_F(X11CaptureStream, StopRightAfterTheStartRequestEndsCleanly) {
  start({});
  auto stream = streams_->createStream(platform::StreamContent::forDisplay(display(), {}),
                                       platform::StreamSettings{}, recorder_);
  ASSERT_TRUE(stream->attachOutput(recorder_, recorder_->queue).ok());
  std::promise<void> started;
  stream->start([&](auto) { started.set_value(); });
  stop(*stream);
  EXPECT_EQ(started.get_future().wait_for(30s), std::future_status::ready);
}

TEST_F(X11CaptureStream, UnknownWindowFailsTheStart) {
  start({});
  platform::StreamSettings configuration;
  auto stream = streams_->createStream(platform::StreamContent::forWindow({0x7ffffff, {}}),
                                       configuration, recorder_);
  std::promise<std::optional<platform::Error>> started;
  stream->start([&](platform::Result<void> result) {
    started.set_value(result ? std::nullopt : std::optional(result.error()));
  });
  auto result = started.get_future();
  ASSERT_EQ(result.wait_for(30s), std::future_status::ready);
  EXPECT_TRUE(result.get());
}

}  // namespace
}  // namespace qc
