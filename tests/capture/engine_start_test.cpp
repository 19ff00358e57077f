#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "capture/window_bounds.h"
#include "engine_fixture.h"

namespace qc {
namespace {

using test::EngineTest;

TEST_F(EngineTest, ConstructionMakesNothingUntilTheStart) {
  EngineOptions options = test::windowCapture(9);
  options.displayIndex = -3;
  options.fps = 0;
  makeEngine(options);
  EXPECT_EQ(platform.content.queries, 0);
  EXPECT_TRUE(platform.writers.opened().empty());
  EXPECT_TRUE(platform.streams.created().empty());
  EXPECT_EQ(out(), "");
  EXPECT_EQ(err(), "");
}

struct DisplayCase {
  const char* name;
  std::vector<platform::DisplayInfo> displays;
  std::vector<platform::Screen> screens;
  EngineOptions options = test::defaultOptions();
  uint32_t capturedDisplay;
  size_t width;
  size_t height;
  std::string log;  // after the content line
};

EngineOptions displayOptions(int64_t index, std::optional<uint32_t> id = std::nullopt) {
  EngineOptions options = test::defaultOptions();
  options.displayIndex = index;
  options.displayId = id;
  return options;
}

TEST_F(EngineTest, DisplayPathChoosesTheDisplayAndItsCaptureSize) {
  const platform::Screen retina{{0, 0, 1512, 982}, 1u, 2.0};
  const platform::Screen plain{{0, 0, 1365, 767}, 1u, 1.0};
  const platform::Screen elsewhere{{0, 0, 1512, 982}, 7u, 2.0};
  const DisplayCase cases[] = {
      {"scale 2",
       {{1, 1512, 982}},
       {retina},
       displayOptions(0),
       1,
       3024,
       1964,
       "[CaptureEngine] using display id=1 size=1512x982 capture=3024x1964 bitrate=24.9Mbps "
       "(available=1)\n"},
      {"odd size",
       {{1, 1365, 767}},
       {plain},
       displayOptions(0),
       1,
       1364,
       766,
       "[CaptureEngine] warning: odd display size 1365x767; using even size 1364x766 for HEVC\n"
       "[CaptureEngine] using display id=1 size=1365x767 capture=1364x766 bitrate=20.0Mbps "
       "(available=1)\n"},
      {"screen not listed",
       {{1, 1512, 982}},
       {elsewhere},
       displayOptions(0),
       1,
       1512,
       982,
       "[CaptureEngine] using display id=1 size=1512x982 capture=1512x982 bitrate=20.0Mbps "
       "(available=1)\n"},
      {"id found",
       {{1, 800, 600}, {2, 1920, 1080}},
       {},
       displayOptions(0, 2),
       2,
       1920,
       1080,
       "[CaptureEngine] using display id=2 size=1920x1080 capture=1920x1080 bitrate=20.0Mbps "
       "(available=2)\n"},
      {"id missing falls back to index",
       {{1, 1920, 1080}},
       {},
       displayOptions(0, 99),
       1,
       1920,
       1080,
       "[CaptureEngine] warning: display id 99 not found; falling back to display index 0\n"
       "[CaptureEngine] using display id=1 size=1920x1080 capture=1920x1080 bitrate=20.0Mbps "
       "(available=1)\n"},
      {"index",
       {{1, 800, 600}, {2, 3840, 2160}},
       {},
       displayOptions(1),
       2,
       3840,
       2160,
       "[CaptureEngine] using display id=2 size=3840x2160 capture=3840x2160 bitrate=34.8Mbps "
       "(available=2)\n"},
      {"tiny odd",
       {{1, 1, 3}},
       {},
       displayOptions(0),
       1,
       2,
       2,
       "[CaptureEngine] warning: odd display size 1x3; using even size 2x2 for HEVC\n"
       "[CaptureEngine] using display id=1 size=1x3 capture=2x2 bitrate=20.0Mbps "
       "(available=1)\n"},
  };
  for (const DisplayCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::CapturedStreams streams;
    sim::SimPlatform local;
    local.content.content.displays = c.displays;
    local.content.content.windows = {{5, std::string("Other")}};
    local.screensSim.set(c.screens, std::nullopt);
    auto localEngine = std::make_shared<CaptureEngine>(local, mainQueue, c.options);
    std::optional<std::optional<platform::Error>> result;
    localEngine->startWithCompletion([&](std::optional<platform::Error> error) { result = error; });
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(streams.err(), "[CaptureEngine] shareable content: displays=" +
                                 std::to_string(c.displays.size()) + " windows=1\n" + c.log);
    auto created = local.streams.last();
    ASSERT_TRUE(created);
    EXPECT_EQ(created->content.kind, platform::StreamContent::Kind::display);
    EXPECT_EQ(created->content.display.id, c.capturedDisplay);
    EXPECT_EQ(created->configuration.width, c.width);
    EXPECT_EQ(created->configuration.height, c.height);
    EXPECT_EQ(local.writers.last()->settings.video.width, c.width);
    EXPECT_EQ(local.writers.last()->settings.video.height, c.height);
  }
}

TEST_F(EngineTest, DisplayIndexOutOfRangeFailsWithCode1AndMakesNothing) {
  const struct {
    int64_t index;
    std::string description;
  } cases[] = {
      {2, "Display index 2 out of range (found 2)"},
      {-1, "Display index -1 out of range (found 2)"},
  };
  platform.content.content.displays = {{1, 1920, 1080}, {2, 1280, 720}};
  for (const auto& c : cases) {
    const auto result = start(displayOptions(c.index));
    ASSERT_TRUE(result && *result);
    EXPECT_EQ((*result)->domain, "QuilloryCapture");
    EXPECT_EQ((*result)->code, 1);
    EXPECT_EQ((*result)->description, c.description);
  }
  EXPECT_TRUE(platform.writers.opened().empty());
  EXPECT_TRUE(platform.streams.created().empty());
}

TEST_F(EngineTest, TheStreamDeliversOnTheSampleQueueAtTheFrameRateBesideTheAudio) {
  EngineOptions options = test::defaultOptions();
  options.fps = 24;
  startRecording(options);
  const platform::StreamSettings& configuration = stream()->configuration;
  EXPECT_EQ(configuration.frameInterval, platform::MediaTime::make(1, 24));
  const auto screenQueue = stream()->outputQueue();
  ASSERT_NE(screenQueue, nullptr);
  EXPECT_EQ(screenQueue->label(), "ql.capture.sample");
  EXPECT_EQ(stream()->startCalls(), 1);
  ASSERT_EQ(platform.audio.startedCount(), 1u);
  EXPECT_TRUE(audio()->running());
}

TEST_F(EngineTest, ExclusionByTitleLeavesOutEveryExactMatch) {
  platform.content.content.windows = {{5, std::string("Secret")},
                                      {6, std::string("Secret")},
                                      {7, std::string("secret")},
                                      {8, std::nullopt},
                                      {9, std::string("Secret notes")}};
  EngineOptions options = test::defaultOptions();
  options.excludeWindowTitle = "Secret";
  startRecording(options);
  std::vector<uint32_t> excluded;
  for (const auto& window : stream()->content.excludedWindows) excluded.push_back(window.id);
  EXPECT_EQ(excluded, (std::vector<uint32_t>{5, 6}));
  EXPECT_EQ(err().find("no window found with title"), std::string::npos);
}

TEST_F(EngineTest, ExclusionWithoutMatchWarnsAndExcludesNothing) {
  EngineOptions options = test::defaultOptions();
  options.excludeWindowTitle = "Nope";
  startRecording(options);
  EXPECT_TRUE(stream()->content.excludedWindows.empty());
  EXPECT_NE(err().find("[CaptureEngine] warning: no window found with title 'Nope'\n"),
            std::string::npos);
}

TEST_F(EngineTest, EmptyWindowListWarnsAndStillCapturesTheDisplay) {
  platform.content.content.windows.clear();
  startRecording();
  EXPECT_EQ(err(),
            "[CaptureEngine] shareable content: displays=1 windows=0\n"
            "[CaptureEngine] warning: no windows returned; verify Screen Recording permission for "
            "QuilloryCapture\n"
            "[CaptureEngine] using display id=1 size=1920x1080 capture=1920x1080 "
            "bitrate=20.0Mbps (available=1)\n");
}

TEST_F(EngineTest, WindowPathReportsBoundsFirstAndRoundsTheCaptureSizeUpToEven) {
  const struct {
    platform::Rect bounds;
    double scale;
    size_t width;
    size_t height;
    std::string usingLine;
    std::string record;
  } cases[] = {
      {{100, 50, 801.5, 600.25},
       2.0,
       1604,
       1202,
       "[CaptureEngine] using window id=42 bounds=801.5x600.2@100.0,50.0 capture=1604x1202 "
       "bitrate=20.0Mbps\n",
       "{\"type\":\"bounds\",\"x\":100.0,\"y\":50.0,\"width\":801.5,\"height\":600.25,"
       "\"scaleFactor\":2.0}\n"},
      {{-10.5, 3, 1, 1},
       1.0,
       2,
       2,
       "[CaptureEngine] using window id=42 bounds=1.0x1.0@-10.5,3.0 capture=2x2 "
       "bitrate=20.0Mbps\n",
       "{\"type\":\"bounds\",\"x\":-10.5,\"y\":3.0,\"width\":1.0,\"height\":1.0,"
       "\"scaleFactor\":1.0}\n"},
  };
  for (const auto& c : cases) {
    test::CapturedStreams streams;
    sim::SimPlatform local;
    local.content.content = {{{1, 1920, 1080}}, {{42, std::string("Editor")}}};
    const platform::Screen screen{{-100, -100, 4000, 4000}, 1u, c.scale};
    local.screensSim.set({screen}, screen);
    platform::WindowDescription window;
    window.bounds = c.bounds;
    local.windows.setWindow(42, window);
    // A display id given too is ignored: the window wins.
    EngineOptions options = test::windowCapture(42);
    options.displayIndex = 5;
    options.displayId = 99;
    options.excludeWindowTitle = "Editor";
    auto localEngine = std::make_shared<CaptureEngine>(local, mainQueue, options);
    std::optional<std::optional<platform::Error>> result;
    localEngine->startWithCompletion([&](std::optional<platform::Error> error) { result = error; });
    ASSERT_TRUE(result && !*result);
    EXPECT_EQ(streams.err(),
              "[CaptureEngine] shareable content: displays=1 windows=1\n" + c.usingLine);
    EXPECT_EQ(streams.out(), c.record);
    auto created = local.streams.last();
    EXPECT_EQ(created->content.kind, platform::StreamContent::Kind::window);
    EXPECT_EQ(created->content.window.id, 42u);
    EXPECT_EQ(created->configuration.width, c.width);
    EXPECT_EQ(created->configuration.height, c.height);
  }
}

TEST_F(EngineTest, WindowErrorsCarryTheirCodesAndMakeNothing) {
  platform::WindowDescription flat;
  flat.bounds = platform::Rect{0, 0, 0, 300};
  platform.windows.setWindow(43, flat);
  platform.content.content.windows = {{42, std::string("Editor")}, {43, std::nullopt}};
  const struct {
    uint32_t windowId;
    long code;
    std::string description;
  } cases[] = {
      {7, 3, "Window id 7 not found in shareable content"},
      {43, 4, "Window id 43 has no readable bounds"},
  };
  for (const auto& c : cases) {
    const auto result = start(test::windowCapture(c.windowId));
    ASSERT_TRUE(result && *result);
    EXPECT_EQ((*result)->domain, "QuilloryCapture");
    EXPECT_EQ((*result)->code, c.code);
    EXPECT_EQ((*result)->description, c.description);
  }
  EXPECT_TRUE(platform.writers.opened().empty());
  EXPECT_TRUE(platform.streams.created().empty());
  EXPECT_EQ(out(), "");
}

TEST_F(EngineTest, WriterRefusalsFailWithCodes2And5AndStoreNoWriter) {
  const struct {
    bool refuseVideo;
    bool refuseAudio;
    long code;
    std::string description;
  } cases[] = {
      {true, false, 2, "Cannot add video input to AVAssetWriter"},
      {false, true, 5, "Cannot add audio input to AVAssetWriter"},
  };
  for (const auto& c : cases) {
    platform.writers.script.refuseVideo = c.refuseVideo;
    platform.writers.script.refuseAudio = c.refuseAudio;
    const auto result = start();
    ASSERT_TRUE(result && *result);
    EXPECT_EQ((*result)->domain, "QuilloryCapture");
    EXPECT_EQ((*result)->code, c.code);
    EXPECT_EQ((*result)->description, c.description);
    // Refused before a file was made: there is none, and a stop has nothing
    // to finish.
    EXPECT_FALSE(platform.writers.files->exists(test::defaultOptions().outputPath));
    stopAndWait();
  }
  EXPECT_TRUE(platform.writers.opened().empty());
  EXPECT_TRUE(noStreamRan());
  EXPECT_EQ(err().find("finalizing"), std::string::npos);
}

TEST_F(EngineTest, PlatformErrorsReachTheCompletionUnchanged) {
  const platform::Error error{"SimDomain", -17, "the platform said no"};
  const auto expectSame = [&](const std::optional<std::optional<platform::Error>>& result) {
    ASSERT_TRUE(result && *result);
    EXPECT_EQ((*result)->domain, error.domain);
    EXPECT_EQ((*result)->code, error.code);
    EXPECT_EQ((*result)->description, error.description);
  };
  {
    SCOPED_TRACE("content query");
    platform.content.error = error;
    expectSame(start());
    EXPECT_EQ(err(), "");
    platform.content.error.reset();
  }
  {
    SCOPED_TRACE("writer creation");
    platform.writers.openError = error;
    expectSame(start());
    EXPECT_TRUE(noStreamRan());
    platform.writers.openError.reset();
  }
  {
    SCOPED_TRACE("attaching the screen output");
    platform.streams.script.attachError = error;
    expectSame(start());
    EXPECT_EQ(stream()->startCalls(), 0);
    // Nothing was kept: the stop has neither a stream to stop nor a file to finish.
    stopAndWait();
    EXPECT_EQ(stream()->stopCalls(), 0);
    EXPECT_EQ(writer()->finishCalls(), 0);
    platform.streams.script.attachError.reset();
    EXPECT_EQ(platform.audio.startedCount(), 0u);
  }
  {
    SCOPED_TRACE("starting the stream");
    platform.streams.script.startError = error;
    expectSame(start(test::windowCapture(42)));
    // The stream and the poll were kept, the writer and the audio were not:
    // the stop stops the stream and finishes no file.
    EXPECT_FALSE(audio()->running());
    ASSERT_TRUE(windowBoundsPolledWithin(std::chrono::seconds(10)));
    stopAndWait();
    EXPECT_EQ(stream()->stopCalls(), 1);
    EXPECT_EQ(writer()->finishCalls(), 0);
  }
}

TEST_F(EngineTest, AStartThatFailsAfterCreatingTheFileRemovesItAndARetryAtThePathStarts) {
  const platform::Error error{"SimDomain", -17, "the platform said no"};
  const struct {
    const char* name;
    std::function<void(sim::SimPlatform&)> fault;
    bool writerOpened;  // else the writer removed the file it made
  } cases[] = {
      {"writer cannot start", [](auto& p) { p.writers.script.startFails = true; }, false},
      {"screen output refused", [&](auto& p) { p.streams.script.attachError = error; }, true},
      {"stream start fails", [&](auto& p) { p.streams.script.startError = error; }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const EngineOptions options = test::defaultOptions();
    sim::SimPlatform local;
    local.content.content.displays = {{1, 1920, 1080}};
    c.fault(local);
    std::optional<platform::Error> failure;
    auto failed = std::make_shared<CaptureEngine>(local, mainQueue, options);
    failed->startWithCompletion([&](std::optional<platform::Error> e) { failure = e; });
    ASSERT_TRUE(failure.has_value());
    if (c.writerOpened) {
      ASSERT_EQ(local.writers.opened().size(), 1u);
      EXPECT_EQ(local.writers.last()->cancelCalls(), 1);
    } else {
      EXPECT_TRUE(local.writers.opened().empty());
    }
    EXPECT_FALSE(local.writers.files->exists(options.outputPath));

    local.writers.script = {};
    local.streams.script = {};
    std::optional<std::optional<platform::Error>> retry;
    auto second = std::make_shared<CaptureEngine>(local, mainQueue, options);
    second->startWithCompletion([&](std::optional<platform::Error> e) { retry = e; });
    ASSERT_TRUE(retry.has_value());
    EXPECT_FALSE(retry->has_value()) << (*retry)->description;
    EXPECT_TRUE(local.writers.files->exists(options.outputPath));
    local.streams.last()->drain();
  }
}

TEST_F(EngineTest, AFileAlreadyAtThePathIsNeverRemoved) {
  const EngineOptions options = test::defaultOptions();
  const std::string& path = options.outputPath;
  ASSERT_TRUE(platform.writers.files->create(path));
  const auto result = start(options);
  ASSERT_TRUE(result && *result);
  EXPECT_TRUE(platform.writers.files->exists(path));
  EXPECT_TRUE(noStreamRan());
}

struct ScreenChoiceCase {
  const char* name;
  std::vector<platform::Screen> screens;
  std::optional<platform::Screen> main;
  double scale;
};

TEST(GetWindowBounds, ScaleComesFromTheScreenHoldingTheMidpoint) {
  const platform::Screen left{{0, 0, 1000, 1000}, 1u, 1.0};
  const platform::Screen right{{1000, 0, 1000, 1000}, 2u, 2.0};
  const platform::Screen far{{5000, 5000, 10, 10}, 3u, 3.0};
  const platform::Screen unscaled{{1000, 0, 1000, 1000}, 4u, 0.0};
  // The window spans 900..1300 in x: its midpoint (1100, 300) is on the right screen.
  const ScreenChoiceCase cases[] = {
      {"containing screen", {left, right}, left, 2.0},
      {"no screen holds it: main screen", {left, far}, far, 3.0},
      {"no main screen: first screen", {far, left}, std::nullopt, 3.0},
      {"no screens at all", {}, std::nullopt, 1.0},
      {"scale 0 counts as 1", {unscaled}, std::nullopt, 1.0},
  };
  for (const ScreenChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimScreens screens;
    screens.set(c.screens, c.main);
    sim::SimWindowList windows;
    platform::WindowDescription window;
    window.bounds = platform::Rect{900, 100, 400, 400};
    windows.setWindow(42, window);
    const auto placement = getWindowBounds(windows, screens, 42);
    ASSERT_TRUE(placement);
    EXPECT_EQ(placement->bounds.x, 900);
    EXPECT_EQ(placement->bounds.width, 400);
    EXPECT_EQ(placement->scaleFactor, c.scale);
  }
}

TEST(GetWindowBounds, NoneWithoutUsableBounds) {
  sim::SimScreens screens;
  screens.set({{{0, 0, 100, 100}, 1u, 2.0}}, std::nullopt);
  sim::SimWindowList windows;
  platform::WindowDescription noBounds;
  windows.setWindow(1, noBounds);
  platform::WindowDescription flat;
  flat.bounds = platform::Rect{10, 10, 50, 0};
  windows.setWindow(2, flat);
  for (uint32_t id : {1u, 2u, 3u}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(getWindowBounds(windows, screens, id));
  }
}

}  // namespace
}  // namespace qc
