#include "engine_fixture.h"

#include <algorithm>
#include <atomic>
#include <memory>

namespace qc::test {

EngineOptions defaultOptions() {
  EngineOptions options;
  static std::atomic<int> recordings{0};
  options.outputPath = "/tmp/recording-" + std::to_string(++recordings) + ".mp4";
  return options;
}

EngineOptions windowCapture(uint32_t windowId) {
  EngineOptions options = defaultOptions();
  options.windowId = windowId;
  return options;
}

EngineTest::EngineTest() {
  platform.clock.setSeconds(1000);
  platform.content.content.displays = {{1, 1920, 1080}};
  platform.content.content.windows = {{42, std::string("Editor")}};
  const platform::Screen screen{{0, 0, 1920, 1080}, 1u, 1.0};
  platform.screensSim.set({screen}, screen);
  platform::WindowDescription window;
  window.id = 42;
  window.bounds = platform::Rect{100, 50, 800, 600};
  platform.windows.setWindow(42, window);
}

EngineTest::~EngineTest() {
  // Samples still queued hold their stream; let them run out.
  drainSamples();
}

std::shared_ptr<CaptureEngine> EngineTest::makeEngine(const EngineOptions& options) {
  engine = std::make_shared<CaptureEngine>(platform, mainQueue, options);
  return engine;
}

std::optional<std::optional<platform::Error>> EngineTest::start(const EngineOptions& options) {
  makeEngine(options);
  auto result = std::make_shared<std::optional<std::optional<platform::Error>>>();
  engine->startWithCompletion(
      [result](std::optional<platform::Error> error) { *result = std::move(error); });
  return *result;
}

void EngineTest::startRecording(const EngineOptions& options) {
  const auto result = start(options);
  ASSERT_TRUE(result.has_value());
  ASSERT_FALSE(result->has_value()) << (*result)->description;
}

void EngineTest::deliver(const platform::MediaSample& sample) {
  stream()->deliver(sample);
  drainSamples();
}

void EngineTest::play(const platform::MediaSample& piece) {
  ASSERT_TRUE(audio() && audio()->play(piece));
  drainSamples();
}

void EngineTest::drainSamples() {
  if (auto made = stream()) made->drain();
}

void EngineTest::stopAndWait() {
  auto done = std::make_shared<std::atomic<bool>>(false);
  engine->stopWithCompletion([done] { *done = true; });
  ASSERT_TRUE(runMainUntil([done] { return done->load(); }));
}

bool EngineTest::noStreamRan() const {
  return std::ranges::all_of(platform.streams.created(), [](const auto& stream) {
    return stream->startCalls() == 0 && stream->stopCalls() == 0;
  });
}

bool EngineTest::runMainUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    mainQueue.runFor(std::chrono::milliseconds(2));
  }
  return true;
}

bool EngineTest::windowBoundsPolledWithin(std::chrono::milliseconds wait) {
  const int before = platform.windows.singleWindowQueries;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (platform.windows.singleWindowQueries == before) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    mainQueue.runFor(std::chrono::milliseconds(2));
  }
  return true;
}

std::string EngineTest::newErr() {
  const std::string all = err();
  const std::string fresh = all.substr(errSeen_);
  errSeen_ = all.size();
  return fresh;
}

std::string EngineTest::err() {
  drainSamples();
  return captured.err();
}

}  // namespace qc::test
