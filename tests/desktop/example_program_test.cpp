// The README's Node.js example, run as an application author would run it,
// against the shipped program on a virtual desktop.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "recorder_harness.h"

namespace qc::test {
namespace {

TEST(ExampleProgram, NodeExampleRecordsPausesAndStopsWithStatusZero) {
  VirtualDesktop desktop({.width = 640, .height = 360, .sound = true});
  ScratchFolder scratch;
  const std::string file = scratch.file("example.mp4");
  ChildProcess example({"node", std::string(QC_SOURCE_DIR) + "/examples/record.js", kProgram, file},
                       desktop.environment());
  ASSERT_TRUE(example.waitForStderr("Recording started\n", 60s)) << example.stderrText();

  // Clicks every moment until the example stops the recording: its second
  // of pause shows as a gap between their records.
  std::optional<int> status;
  for (auto deadline = std::chrono::steady_clock::now() + 60s;
       !status && std::chrono::steady_clock::now() < deadline;
       status = example.waitForExit(100ms)) {
    desktop.run({"xdotool", "mousemove", "200", "150", "click", "1"});
  }
  EXPECT_EQ(status, 0) << example.stderrText();
  ASSERT_TRUE(example.waitForOutputEnd(10s));
  EXPECT_NE(example.stderrText().find("QuilloryCapture exited with status 0\n"), std::string::npos)
      << example.stderrText();

  const std::string lines = example.stdoutText();
  EXPECT_EQ(schemaFaults(lines, StdoutContent::records), "") << lines;
  std::vector<long long> clicks;
  std::istringstream stream(lines);
  for (std::string line; std::getline(stream, line);) {
    const auto record = nlohmann::json::parse(line, nullptr, false);
    if (record.value("type", "") == "mousedown") clicks.push_back(record["timestamp"]);
  }
  ASSERT_GE(clicks.size(), 4u) << lines;
  long long longestGap = 0;
  for (size_t i = 1; i < clicks.size(); ++i) {
    longestGap = std::max(longestGap, clicks[i] - clicks[i - 1]);
  }
  EXPECT_GE(longestGap, 700) << lines;

  const auto probe = probeStreams(file);
  std::vector<std::string> codecs;
  for (const auto& stream : probe["streams"]) codecs.push_back(stream["codec_name"]);
  std::sort(codecs.begin(), codecs.end());
  // The file's timing after a pause is the display tests' concern.
  EXPECT_EQ(codecs, (std::vector<std::string>{"aac", "hevc"}));
}

}  // namespace
}  // namespace qc::test
