// The PipeWire capture stream against a test producer that behaves like a
// compositor's screen cast (an image only when the screen changed), on the
// PipeWire of a private Wayland desktop.
#include <gtest/gtest.h>

#include <signal.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "input/cursor_poll.h"
#include "platform/linux/monotonic_host_clock.h"
#include "platform/linux/wayland/pipewire_capture_stream.h"
#include "platform/linux/wayland/wayland_cursors.h"
#include "support/captured_streams.h"
#include "support/child_process.h"
#include "support/wayland_desktop.h"

namespace qc {
namespace {

using namespace std::chrono_literals;

constexpr auto kWait = 10s;

// A screen-cast node driven line by line (tests/desktop/clients).
class TestProducer {
 public:
  TestProducer(const test::WaylandDesktop& desktop, const std::string& format, int width,
               int height)
      : process_({QC_TEST_CLIENTS_DIR "/pipewire_video_producer", format, std::to_string(width),
                  std::to_string(height)},
                 desktop.environment()) {}

  // The node's id, once it exists; none when it never came.
  std::optional<uint32_t> nodeId() {
    if (!process_.waitForStdout("\n", kWait)) return std::nullopt;
    const auto lines = process_.stdoutLines();
    if (lines.empty() || lines[0].rfind("node ", 0) != 0) return std::nullopt;
    return static_cast<uint32_t>(std::stoul(lines[0].substr(5)));
  }
  bool waitUntilLinked() { return process_.waitForStdout("streaming", kWait); }
  bool said(const std::string& text, std::chrono::milliseconds timeout) {
    return process_.waitForStdout(text, timeout);
  }
  void send(const std::string& command) { process_.writeToStdin(command + "\n"); }
  void kill() { process_.signal(SIGKILL); }
  // What it said, for a failure's message.
  std::string log() { return process_.stdoutText() + process_.stderrText(); }
  size_t imagesSent() {
    size_t sent = 0;
    for (const auto& line : process_.stdoutLines()) sent += line.rfind("sent ", 0) == 0;
    return sent;
  }

 private:
  test::ChildProcess process_;
};

// Takes the screen samples and the stream's ends.
class Recorder : public platform::StreamOutput, public platform::StreamDelegate {
 public:
  void receiveScreenSample(platform::CaptureStream&, const platform::MediaSample& sample) override {
    std::lock_guard lock(mutex_);
    samples_.push_back(sample);
    changed_.notify_all();
  }
  void streamFailed(platform::CaptureStream&, const platform::Error& error) override {
    onStop();
    std::lock_guard lock(mutex_);
    errors_.push_back(error);
    changed_.notify_all();
  }
  void streamNotice(platform::CaptureStream&, const std::string&) override {}

  template <typename Predicate>
  bool waitUntil(Predicate done, std::chrono::milliseconds timeout = kWait) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return done(samples_, errors_); });
  }
  std::vector<platform::MediaSample> samples() {
    std::lock_guard lock(mutex_);
    return samples_;
  }
  std::vector<platform::Error> errors() {
    std::lock_guard lock(mutex_);
    return errors_;
  }

  // The test's own step when the stream stops, before the error is noted.
  std::function<void()> onStop = [] {};

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<platform::MediaSample> samples_;  // guarded by mutex_
  std::vector<platform::Error> errors_;         // guarded by mutex_
};

using Samples = std::vector<platform::MediaSample>;
using Errors = std::vector<platform::Error>;

bool isComplete(const platform::MediaSample& sample) {
  return sample.frameStatus == platform::FrameStatus::complete && sample.image;
}

// Every pixel of the image is this colour (0xRRGGBB) as BGRA bytes.
bool allPixels(const platform::FrameImage& image, uint32_t colour) {
  const uint8_t want[3] = {static_cast<uint8_t>(colour & 0xff),
                           static_cast<uint8_t>((colour >> 8) & 0xff),
                           static_cast<uint8_t>((colour >> 16) & 0xff)};
  for (int row = 0; row < image.height; ++row) {
    for (int column = 0; column < image.width; ++column) {
      const uint8_t* pixel = image.bytes.data() + row * image.bytesPerRow + column * 4;
      if (pixel[0] != want[0] || pixel[1] != want[1] || pixel[2] != want[2]) return false;
    }
  }
  return true;
}

// The newest complete sample of the given size and colour has arrived.
auto imageArrived(int width, int height, uint32_t colour) {
  return [=](const Samples& samples, const Errors&) {
    for (auto sample = samples.rbegin(); sample != samples.rend(); ++sample) {
      if (!isComplete(*sample)) continue;
      const auto& image = *sample->image;
      return image.width == width && image.height == height && allPixels(image, colour);
    }
    return false;
  };
}

class PipeWireCaptureStreamTest : public testing::Test {
 protected:
  void SetUp() override { desktop_.useInThisProcess(); }

  // A started stream of the node, on the user's (the test session's) daemon.
  std::shared_ptr<linux_desktop::PipeWireCaptureStream> startStream(uint32_t nodeId, int width = 0,
                                                                    int height = 0) {
    platform::StreamSettings configuration;
    configuration.width = static_cast<size_t>(width);
    configuration.height = static_cast<size_t>(height);
    configuration.frameInterval = platform::MediaTime::make(1, 30);
    auto stream = linux_desktop::PipeWireCaptureStream::make(
        clock_, linux_desktop::linkedMediaServicesAccess(), linux_desktop::OwnedFd(), nodeId,
        configuration, recorder_, pointer_);
    EXPECT_TRUE(stream->attachOutput(recorder_, queue_).ok());
    std::promise<std::optional<platform::Error>> started;
    stream->start([&](platform::Result<void> result) {
      started.set_value(result ? std::nullopt : std::optional(result.error()));
    });
    auto result = started.get_future();
    EXPECT_EQ(result.wait_for(kWait), std::future_status::ready);
    const auto error = result.get();
    EXPECT_FALSE(error) << error->description;
    return stream;
  }

  // Sends an image of the colour until one of that size and colour arrives:
  // PipeWire may lose the first buffer a driver queues while the consumer's
  // node is still joining its graph, as a compositor's next damage would
  // make up for.
  bool show(TestProducer& producer, uint32_t colour, int width, int height) {
    char command[32];
    std::snprintf(command, sizeof command, "frame %06x", colour);
    for (int attempt = 0; attempt < 20; ++attempt) {
      producer.send(command);
      if (recorder_->waitUntil(imageArrived(width, height, colour), 500ms)) return true;
    }
    ADD_FAILURE() << command << " never arrived as " << width << "x" << height << "\n"
                  << producer.log();
    return false;
  }

  // A started stream of the producer's node, once the two are linked; none
  // when that failed.
  std::shared_ptr<linux_desktop::PipeWireCaptureStream> startLinked(TestProducer& producer,
                                                                    int width = 0, int height = 0) {
    const auto node = producer.nodeId();
    if (!node) {
      ADD_FAILURE() << "the producer made no node\n" << producer.log();
      return nullptr;
    }
    auto stream = startStream(*node, width, height);
    if (!producer.waitUntilLinked()) {
      ADD_FAILURE() << "the stream was not linked to the producer\n" << producer.log();
      return nullptr;
    }
    return stream;
  }

  static bool stopWithin(platform::CaptureStream& stream, std::chrono::seconds timeout) {
    auto stopped = std::make_shared<std::promise<void>>();
    auto done = stopped->get_future();
    stream.stop([stopped](auto) { stopped->set_value(); });
    return done.wait_for(timeout) == std::future_status::ready;
  }

  test::WaylandDesktop desktop_{{.portal = false}};
  linux_desktop::MonotonicHostClock clock_;
  // Outlives the recorder, as the engine's queue does: the stream holds it
  // weakly.
  std::shared_ptr<platform::SerialQueue> queue_ =
      std::make_shared<platform::SerialQueue>("test.samples");
  std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
  // Where the streams' cursor metadata goes; none unless a test sets one.
  std::shared_ptr<linux_desktop::StreamPointer> pointer_;
};

struct FormatCase {
  std::string format;
  int producedWidth, producedHeight;
  int configuredWidth, configuredHeight;  // 0: the produced size
};

class PipeWireFormats : public PipeWireCaptureStreamTest,
                        public testing::WithParamInterface<FormatCase> {};

// Each image arrives as BGRA of the configured size in its own colours: a red
// then a blue image catch swapped channels and a stale image.
TEST_P(PipeWireFormats, ImagesArriveAsBgraOfTheConfiguredSize) {
  const FormatCase& format = GetParam();
  TestProducer producer(desktop_, format.format, format.producedWidth, format.producedHeight);
  auto stream = startLinked(producer, format.configuredWidth, format.configuredHeight);
  ASSERT_TRUE(stream);
  const int width = format.configuredWidth ? format.configuredWidth : format.producedWidth;
  const int height = format.configuredHeight ? format.configuredHeight : format.producedHeight;
  for (const uint32_t colour : {0xff0000u, 0x0000ffu}) {
    EXPECT_TRUE(show(producer, colour, width, height)) << format.format;
  }
  EXPECT_TRUE(stopWithin(*stream, 10s));
  EXPECT_TRUE(recorder_->errors().empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, PipeWireFormats,
                         testing::Values(FormatCase{"BGRx", 64, 48, 0, 0},
                                         FormatCase{"RGBx", 64, 48, 0, 0},
                                         FormatCase{"BGRA", 64, 48, 0, 0},
                                         FormatCase{"RGBA", 64, 48, 0, 0},
                                         FormatCase{"RGBx", 64, 48, 160, 90}),
                         [](const auto& info) {
                           return info.param.format + (info.param.configuredWidth ? "Scaled" : "");
                         });

// A still screen sends nothing: after its image the stream hands over idle
// samples on its grid, timed on the host clock, and never an image twice.
TEST_F(PipeWireCaptureStreamTest, StillProducerGivesIdleSamples) {
  TestProducer producer(desktop_, "BGRx", 32, 24);
  auto stream = startLinked(producer);
  ASSERT_TRUE(stream);
  const platform::MediaTime sent = clock_.now();
  ASSERT_TRUE(show(producer, 0x00ff00, 32, 24));
  constexpr size_t kIdleWanted = 8;
  ASSERT_TRUE(recorder_->waitUntil([](const Samples& samples, const Errors&) {
    size_t idleAfterImage = 0;
    for (const auto& sample : samples) {
      idleAfterImage = isComplete(sample) ? 0 : idleAfterImage + 1;
    }
    return idleAfterImage >= kIdleWanted;
  }));
  const platform::MediaTime received = clock_.now();
  ASSERT_TRUE(stopWithin(*stream, 10s));

  const Samples samples = recorder_->samples();
  size_t complete = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (isComplete(samples[i])) {
      ++complete;
      EXPECT_GE(platform::compare(samples[i].presentationTime(), sent), 0);
      EXPECT_LE(platform::compare(samples[i].presentationTime(), received), 0);
    } else {
      EXPECT_EQ(samples[i].frameStatus, platform::FrameStatus::idle);
      EXPECT_FALSE(samples[i].image);
    }
    if (i > 0) {
      EXPECT_GT(platform::compare(samples[i].presentationTime(), samples[i - 1].presentationTime()),
                0);
    }
  }
  EXPECT_GE(complete, 1u);
  EXPECT_LE(complete, producer.imagesSent());
}

// An image got some other way (a copy of the shared output) stands for the
// first while PipeWire has sent none: as BGRA of the configured size whatever
// its byte order, and PipeWire's images take over from it. Offered once
// PipeWire has sent one, it never shows.
TEST_F(PipeWireCaptureStreamTest, AnOfferedFirstImageStandsUntilPipeWireSendsOne) {
  TestProducer producer(desktop_, "BGRx", 32, 24);
  auto stream = startLinked(producer, 64, 48);
  ASSERT_TRUE(stream);
  constexpr uint32_t kOffered = 0xff8000;
  std::vector<uint8_t> rgbx(32 * 24 * 4);
  for (size_t pixel = 0; pixel < rgbx.size(); pixel += 4) {
    rgbx[pixel] = 0xff;
    rgbx[pixel + 1] = 0x80;
  }
  const linux_desktop::RawVideoFrame offered{rgbx.data(), 32, 24, 32 * 4,
                                             linux_desktop::RawPixelOrder::rgbx};
  stream->offerFirstImage(offered, clock_.now());
  ASSERT_TRUE(recorder_->waitUntil(imageArrived(64, 48, kOffered)));
  ASSERT_TRUE(show(producer, 0x0000ff, 64, 48));

  stream->offerFirstImage(offered, clock_.now());
  const size_t offeredAt = recorder_->samples().size();
  // A tick takes what was offered before it; a few ticks later it would show.
  ASSERT_TRUE(recorder_->waitUntil([offeredAt](const Samples& samples, const Errors&) {
    return samples.size() > offeredAt + 5;
  }));
  ASSERT_TRUE(stopWithin(*stream, 10s));
  const Samples samples = recorder_->samples();
  for (size_t i = offeredAt; i < samples.size(); ++i) {
    EXPECT_FALSE(isComplete(samples[i]) && allPixels(*samples[i].image, kOffered)) << i;
  }
}

// A new size, renegotiated by the producer, is followed.
TEST_F(PipeWireCaptureStreamTest, SizeChangeIsFollowed) {
  TestProducer producer(desktop_, "BGRx", 32, 24);
  auto stream = startLinked(producer);
  ASSERT_TRUE(stream);
  ASSERT_TRUE(show(producer, 0xff0000, 32, 24));
  producer.send("size 48 40");
  // An image asked for before the new buffers are in place goes out at the
  // old size; the next ones have the new.
  EXPECT_TRUE(show(producer, 0x0000ff, 48, 40));
  EXPECT_TRUE(stopWithin(*stream, 10s));
}

// Only the region the crop metadata marks is the screen.
TEST_F(PipeWireCaptureStreamTest, CropRegionIsHonoured) {
  TestProducer producer(desktop_, "RGBx", 64, 48);
  auto stream = startLinked(producer);
  ASSERT_TRUE(stream);
  producer.send("crop 8 4 40 30");
  EXPECT_TRUE(show(producer, 0xffff00, 40, 30));
  EXPECT_TRUE(stopWithin(*stream, 10s));
}

enum class Loss { producerKilled, nodeRemoved, daemonKilled, sessionClosed };

class PipeWireLosses : public PipeWireCaptureStreamTest,
                       public testing::WithParamInterface<Loss> {};

// However the stream goes, the delegate hears it once, and a stop still
// completes.
TEST_P(PipeWireLosses, EndIsToldOnceAndStopCompletes) {
  TestProducer producer(desktop_, "BGRx", 32, 24);
  auto stream = startLinked(producer);
  ASSERT_TRUE(stream);
  ASSERT_TRUE(show(producer, 0xff0000, 32, 24));

  switch (GetParam()) {
    case Loss::producerKilled:
      producer.kill();
      break;
    case Loss::nodeRemoved:
      producer.send("remove");
      break;
    case Loss::daemonKilled:
      desktop_.kill("pipewire");
      break;
    case Loss::sessionClosed:
      stream->endWithError({"test", 1, "The screen-cast session was closed"});
      break;
  }
  EXPECT_TRUE(
      recorder_->waitUntil([](const Samples&, const Errors& errors) { return !errors.empty(); }));
  ASSERT_TRUE(stopWithin(*stream, 10s));
  const Errors errors = recorder_->errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_FALSE(errors[0].description.empty());
  if (GetParam() == Loss::sessionClosed) {
    EXPECT_EQ(errors[0].domain, "test");
  }
}

INSTANTIATE_TEST_SUITE_P(Losses, PipeWireLosses,
                         testing::Values(Loss::producerKilled, Loss::nodeRemoved,
                                         Loss::daemonKilled, Loss::sessionClosed),
                         [](const auto& info) {
                           switch (info.param) {
                             case Loss::producerKilled:
                               return "ProducerKilled";
                             case Loss::nodeRemoved:
                               return "NodeRemoved";
                             case Loss::daemonKilled:
                               return "DaemonKilled";
                             case Loss::sessionClosed:
                               return "SessionClosed";
                           }
                           return "";
                         });

// The owner may let the stream go when told it ended, on the stream's own
// thread.
TEST_F(PipeWireCaptureStreamTest, StreamMayBeDroppedWhenItEnds) {
  TestProducer producer(desktop_, "BGRx", 32, 24);
  auto stream = startLinked(producer);
  ASSERT_TRUE(stream);
  recorder_->onStop = [&stream] { stream.reset(); };
  producer.kill();
  EXPECT_TRUE(
      recorder_->waitUntil([](const Samples&, const Errors& errors) { return !errors.empty(); }));
  EXPECT_FALSE(stream);
}

// A node that does not exist fails the start instead of waiting for it.
TEST_F(PipeWireCaptureStreamTest, MissingNodeFailsTheStart) {
  auto stream =
      linux_desktop::PipeWireCaptureStream::make(clock_, linux_desktop::linkedMediaServicesAccess(),
                                                 linux_desktop::OwnedFd(), 4000, {}, recorder_);
  std::promise<std::optional<platform::Error>> started;
  stream->start([&](platform::Result<void> result) {
    started.set_value(result ? std::nullopt : std::optional(result.error()));
  });
  auto result = started.get_future();
  ASSERT_EQ(result.wait_for(kWait), std::future_status::ready);
  const auto error = result.get();
  ASSERT_TRUE(error);
  EXPECT_NE(error->description.find("4000"), std::string::npos) << error->description;
  EXPECT_TRUE(stopWithin(*stream, 10s));
}

// One step of the pointer over a cast: what the producer is told, then
// where the pointer is (none: not known) and the cursor type the poll sees.
struct PointerStep {
  std::string what;
  std::vector<std::string> commands;
  std::optional<platform::Point> position;  // points, top-left of the primary display
  std::string cursorType;
};

// The stream's cursor metadata, as the recorder reads it: positions of a
// stream 640x480 pixels wide that shows the area at 100,50 of 320x240 points
// (an output at scale 2) on a primary display 720 points high; pictures
// recognised among the cursor theme's, at its size or another, and unknown
// ones by their size and hot spot.
TEST_F(PipeWireCaptureStreamTest, CursorMetadataGivesPositionsAndCursorShapes) {
  platform::MainQueue mainQueue;
  pointer_ = linux_desktop::StreamPointer::make(mainQueue, linux_desktop::CursorTheme("", 24));
  pointer_->place({{100, 50, 320, 240}, 1, 720});
  std::vector<platform::Point> moves;
  pointer_->setMoveHandler([&moves](platform::Point to) { moves.push_back(to); });
  auto cursors = linux_desktop::makeWaylandCursors(pointer_, linux_desktop::CursorTheme("", 24));
  CursorPoll poll(*cursors);
  test::CapturedStreams streams;

  TestProducer producer(desktop_, "BGRx", 640, 480);
  auto stream = startLinked(producer);
  ASSERT_TRUE(stream);
  ASSERT_TRUE(show(producer, 0x000000, 640, 480));

  const PointerStep steps[] = {
      {"I-beam of the output's scale", {"shape xterm 48", "pointer 40 60"}, {{120, 80}}, "text"},
      {"a move keeps the picture", {"pointer 42 60"}, {{121, 80}}, "text"},
      {"pointing hand of scale 1, unmoved",
       {"shape hand2 24", "pointer 42 60"},
       {{121, 80}},
       "pointer"},
      {"unknown, I-beam's size and hot spot",
       {"shape block 18 36 8 18", "pointer 100 100"},
       {{150, 100}},
       "text"},
      {"unknown", {"shape block 40 40 20 20", "pointer 100 102"}, {{150, 101}}, "default"},
      {"off the stream", {"pointer off"}, std::nullopt, "default"},
      {"back with an I-beam", {"shape xterm 48", "pointer 0 0"}, {{100, 50}}, "text"},
      {"beyond the stream's edge", {"pointer 640 10"}, std::nullopt, "text"},
      {"back", {"pointer 638 478"}, {{419, 289}}, "text"},
  };
  for (const PointerStep& step : steps) {
    SCOPED_TRACE(step.what);
    for (const std::string& command : step.commands) producer.send(command);
    const auto reached = [&] {
      const auto position = pointer_->latest();
      const bool placed = step.position ? position && position->x == step.position->x &&
                                              position->y == step.position->y
                                        : !position;
      return placed && poll.cursorType() == step.cursorType;
    };
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (!reached() && std::chrono::steady_clock::now() < deadline) {
      mainQueue.runFor(5ms);
      poll.poll();
    }
    ASSERT_TRUE(reached()) << "type " << poll.cursorType() << "\n" << producer.log();
  }

  // A new size mid-drag: positions follow it at once. Images go out until
  // one has the new size, since the crop marks it before the buffers have
  // it; and as after any new format, the first buffers may be lost while
  // both ends take new ones, which the next update of a compositor makes up
  // for.
  producer.send("size 320 240");
  bool resized = false;
  for (int attempt = 0; attempt < 20 && !resized; ++attempt) {
    producer.send("frame 000000");
    resized = producer.said("sent 320x240", 500ms);
  }
  ASSERT_TRUE(resized) << producer.log();
  const std::vector<std::pair<double, double>> expectedMoves = {
      {120, 80}, {121, 80}, {150, 100}, {150, 101}, {100, 50}, {419, 289}, {140, 110}};
  for (int attempt = 0; attempt < 20 && moves.size() < expectedMoves.size(); ++attempt) {
    producer.send("pointer 40 60");
    const auto deadline = std::chrono::steady_clock::now() + 500ms;
    while (moves.size() < expectedMoves.size() && std::chrono::steady_clock::now() < deadline) {
      mainQueue.runFor(5ms);
    }
  }

  std::vector<std::pair<double, double>> gotMoves;
  for (const platform::Point& move : moves) gotMoves.emplace_back(move.x, move.y);
  EXPECT_EQ(gotMoves, expectedMoves);

  // The poll's records: each change of type once, measured up from the
  // primary display's bottom edge.
  std::vector<std::string> records;
  std::istringstream lines(streams.out());
  for (std::string line; std::getline(lines, line);) {
    auto record = nlohmann::json::parse(line);
    record.erase("timestamp");
    records.push_back(record.dump());
  }
  const std::vector<std::string> expectedRecords = {
      R"({"cursorType":"text","type":"move","x":120.0,"y":640.0})",
      R"({"cursorType":"pointer","type":"move","x":121.0,"y":640.0})",
      R"({"cursorType":"text","type":"move","x":150.0,"y":620.0})",
      R"({"cursorType":"default","type":"move","x":150.0,"y":619.0})",
      R"({"cursorType":"text","type":"move","x":100.0,"y":670.0})",
  };
  EXPECT_EQ(records, expectedRecords);

  // Once the stream ends nothing is known of the pointer.
  producer.kill();
  EXPECT_TRUE(
      recorder_->waitUntil([](const Samples&, const Errors& errors) { return !errors.empty(); }));
  EXPECT_FALSE(pointer_->latest());
  EXPECT_FALSE(cursors->currentCursor());
  EXPECT_TRUE(stopWithin(*stream, 10s));
}

}  // namespace
}  // namespace qc
