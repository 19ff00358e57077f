#include "output/records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "output/standard_streams.h"
#include "support/captured_streams.h"

namespace qc::output {
namespace {

TEST(PrintJSON, WritesOneCompactLine) {
  test::CapturedStreams streams;
  Record record;
  record["type"] = "move";
  record["x"] = 10.5;
  record["nested"] = {{"meta", 0}, {"shift", 1}};
  record["text"] = "line\nbreak";
  printJSON(record);
  EXPECT_EQ(streams.out(),
            "{\"type\":\"move\",\"x\":10.5,\"nested\":{\"meta\":0,\"shift\":1},"
            "\"text\":\"line\\nbreak\"}\n");
  EXPECT_EQ(streams.err(), "");
}

TEST(PrintJSON, UnserializableRecordsAreDroppedSilently) {
  test::CapturedStreams streams;
  const Record bad[] = {
      {{"type", "move"}, {"x", std::numeric_limits<double>::quiet_NaN()}},
      {{"type", "move"}, {"x", std::numeric_limits<double>::infinity()}},
      {{"type", "key"}, {"keyLabel", std::string("\xff\xfe")}},
      {{"type", "key"}, {"modifiers", {{"meta", -std::numeric_limits<double>::infinity()}}}},
  };
  for (const Record& record : bad) printJSON(record);
  EXPECT_EQ(streams.out(), "");
  EXPECT_EQ(streams.err(), "");
}

TEST(PrintJSON, LinesFromManyThreadsNeverMix) {
  test::CapturedStreams streams;
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([t] {
      for (int i = 0; i < 200; ++i) printJSON(Record{{"type", "move"}, {"x", t}, {"y", i}});
    });
  }
  for (auto& writer : writers) writer.join();
  const std::string out = streams.out();
  size_t lines = 0;
  size_t start = 0;
  for (size_t end = out.find('\n'); end != std::string::npos; end = out.find('\n', start)) {
    EXPECT_TRUE(Record::accept(out.substr(start, end - start)));
    ++lines;
    start = end + 1;
  }
  EXPECT_EQ(lines, 800u);
  EXPECT_EQ(start, out.size());
}

TEST(EmitBoundsEvent, SixMembersAndNoTimestamp) {
  test::CapturedStreams streams;
  emitBoundsEvent(10, -20.5, 800, 600.25, 2);
  const Record record = Record::parse(streams.out());
  EXPECT_EQ(record.size(), 6u);
  EXPECT_EQ(record["type"], "bounds");
  EXPECT_EQ(record["x"], 10.0);
  EXPECT_EQ(record["y"], -20.5);
  EXPECT_EQ(record["width"], 800.0);
  EXPECT_EQ(record["height"], 600.25);
  EXPECT_EQ(record["scaleFactor"], 2.0);
  EXPECT_FALSE(record.contains("timestamp"));
}

TEST(EmitBoundsEvent, FailureIsReportedOnStandardError) {
  test::CapturedStreams streams;
  emitBoundsEvent(0, 0, std::nan(""), 10, 1);
  EXPECT_EQ(streams.out(), "");
  EXPECT_EQ(streams.err().rfind("[CaptureEngine] failed to encode bounds event: ", 0), 0u);
  EXPECT_EQ(streams.err().back(), '\n');
}

TEST(Timestamp, MillisecondsRoundedHalfAwayFromZero) {
  EXPECT_EQ(timestampFromSeconds(1700000000.0), 1700000000000);
  EXPECT_EQ(timestampFromSeconds(1.0005), 1001);  // 1000.5 ms rounds up
  EXPECT_EQ(timestampFromSeconds(1.0004), 1000);
  EXPECT_EQ(timestampFromSeconds(-0.0015), -2);  // away from zero below the epoch
  const int64_t now = currentTimestamp();
  EXPECT_GT(now, 1'700'000'000'000);
}

TEST(LogLine, LongLinesAreWrittenWhole) {
  test::CapturedStreams streams;
  const std::string longText(2000, 'x');
  logLine("[QuilloryCapture] %s\n", longText.c_str());
  EXPECT_EQ(streams.err(), "[QuilloryCapture] " + longText + "\n");
}

}  // namespace
}  // namespace qc::output
