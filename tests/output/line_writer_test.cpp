#include "output/line_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>
#include <vector>

namespace qc::output {
namespace {

using namespace std::chrono_literals;

// A sink that takes nothing until it is opened, as a parent that stops reading.
class StuckSink {
 public:
  LineWriter::Sink sink() {
    return [this](std::string_view line) {
      gate_.acquire();
      gate_.release();
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
      return true;
    };
  }
  void open() { gate_.release(); }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::binary_semaphore gate_{0};
  std::mutex mutex_;
  std::vector<std::string> lines_;  // guarded by mutex_
};

std::string numbered(int i) {
  return "line " + std::to_string(i) + "\n";
}  // 7 or 8 bytes

TEST(LineWriter, StuckReaderNeverBlocksTheProducerAndLosesOnlyTheNewestLines) {
  StuckSink stuck;
  LineWriter writer(80, stuck.sink());
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < 1000; ++i) writer.push(numbered(i));
  // Well below the time a single blocked write would have taken.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_FALSE(writer.waitUntilWritten(std::chrono::steady_clock::now() + 50ms));

  stuck.open();
  ASSERT_TRUE(writer.waitUntilWritten(std::chrono::steady_clock::now() + 10s));
  const std::vector<std::string> lines = stuck.lines();
  // The line at the sink and those in 80 bytes behind it, in their order.
  ASSERT_GE(lines.size(), 10u);
  ASSERT_LE(lines.size(), 12u);
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], numbered(static_cast<int>(i)));
  EXPECT_EQ(writer.droppedCount(), 1000u - lines.size());

  // Room again once the reader reads.
  writer.push("after\n");
  ASSERT_TRUE(writer.waitUntilWritten(std::chrono::steady_clock::now() + 10s));
  EXPECT_EQ(stuck.lines().back(), "after\n");
}

TEST(LineWriter, ForcedLineIsQueuedWhenFullAndFailedWritesCount) {
  StuckSink stuck;
  LineWriter writer(10, stuck.sink());
  writer.push("0123456789");
  writer.push("dropped\n");
  writer.push("forced\n", true);
  stuck.open();
  ASSERT_TRUE(writer.waitUntilWritten(std::chrono::steady_clock::now() + 10s));
  EXPECT_EQ(stuck.lines(), (std::vector<std::string>{"0123456789", "forced\n"}));
  EXPECT_EQ(writer.droppedCount(), 1u);

  LineWriter failing(100, [](std::string_view) { return false; });
  failing.push("a\n");
  failing.push("b\n");
  ASSERT_TRUE(failing.waitUntilWritten(std::chrono::steady_clock::now() + 10s));
  EXPECT_EQ(failing.droppedCount(), 2u);
}

TEST(LineWriter, DestroyedWhileTheReaderIsStuckReturns) {
  StuckSink stuck;
  auto writer = std::make_unique<LineWriter>(100, stuck.sink());
  writer->push("never read\n");
  auto destroyed = std::async(std::launch::async, [&] { writer.reset(); });
  EXPECT_EQ(destroyed.wait_for(10s), std::future_status::ready);
  destroyed.wait();
  stuck.open();  // lets the thread left behind end
  for (int wait = 0; wait < 500 && stuck.lines().empty(); ++wait) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(stuck.lines(), std::vector<std::string>{"never read\n"});
}

TEST(LineWriter, ALineSkipsTheQueueOnlyWhenNoneWaits) {
  StuckSink stuck;
  std::vector<std::string> immediate;
  size_t room = 0;  // bytes the immediate sink takes
  LineWriter writer(100, stuck.sink(), [&](std::string_view line) -> std::optional<size_t> {
    const size_t taken = std::min(room, line.size());
    if (taken > 0) immediate.emplace_back(line.substr(0, taken));
    return taken;
  });
  writer.push("a\n");  // no room: queued, and stuck at the sink
  room = 100;
  writer.push("b\n");  // behind "a", however much room there is now
  EXPECT_TRUE(immediate.empty());
  stuck.open();
  ASSERT_TRUE(writer.waitUntilWritten(std::chrono::steady_clock::now() + 10s));
  EXPECT_EQ(stuck.lines(), (std::vector<std::string>{"a\n", "b\n"}));

  writer.push("c\n");  // nothing waits: written before push returns
  EXPECT_EQ(immediate, std::vector<std::string>{"c\n"});
  EXPECT_EQ(stuck.lines().size(), 2u);
}

// A socket may take part of a line; the rest goes out next, even when the
// queue has no room for it, or the reader would get a broken line.
TEST(LineWriter, TheRestOfALinePartlyTakenGoesOutBeforeAnyOther) {
  for (const size_t capacity : {100u, 2u}) {
    SCOPED_TRACE(capacity);
    StuckSink stuck;
    std::vector<std::string> immediate;
    size_t room = 4;
    LineWriter writer(capacity, stuck.sink(), [&](std::string_view line) -> std::optional<size_t> {
      const size_t taken = std::min(room, line.size());
      if (taken > 0) immediate.emplace_back(line.substr(0, taken));
      return taken;
    });
    writer.push("mousedown\n");
    room = 100;
    writer.push("up\n");  // behind the rest; dropped when the queue is full
    stuck.open();
    ASSERT_TRUE(writer.waitUntilWritten(std::chrono::steady_clock::now() + 10s));
    EXPECT_EQ(immediate, std::vector<std::string>{"mous"});
    const std::vector<std::string> expected = capacity > 10
                                                  ? std::vector<std::string>{"edown\n", "up\n"}
                                                  : std::vector<std::string>{"edown\n"};
    EXPECT_EQ(stuck.lines(), expected);
  }
}

}  // namespace
}  // namespace qc::output
