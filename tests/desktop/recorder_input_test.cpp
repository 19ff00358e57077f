// Pointer and key records of the shipped program, driven with xdotool.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "platform/thread_scheduling.h"
#include "recorder_harness.h"
#include "support/thread_scheduling_report.h"

namespace qc::test {
namespace {

bool isClick(const nlohmann::json& record, const std::string& type, const std::string& button,
             double x, double y) {
  return record.value("type", "") == type && record.value("button", "") == button &&
         record["x"] == x && record["y"] == y;
}

class RecorderInput : public testing::Test {
 protected:
  RecorderInput() : run_(desktop_, {"--output", scratch_.file("input.mp4"), "--fps", "10"}) {}

  void SetUp() override {
    ASSERT_TRUE(run_.waitUntilRecording()) << run_.process().stderrText();
    ASSERT_TRUE(run_.waitUntilMonitoring()) << run_.process().stderrText();
  }
  void TearDown() override { EXPECT_EQ(run_.interruptAndWait(), 0); }

  void xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    ASSERT_EQ(desktop_.run(arguments), 0);
  }

  VirtualDesktop desktop_{{.width = 640, .height = 360}};
  ScratchFolder scratch_;
  RecorderRun run_;
};

TEST_F(RecorderInput, ClicksGiveButtonRecordsAtRootCoordinatesButNotWhilePaused) {
  xdotool({"mousemove", "100", "200", "click", "1"});
  xdotool({"mousemove", "300", "150", "click", "3"});
  for (const auto& [type, button, x, y] : {std::tuple{"mousedown", "left", 100, 200},
                                           {"mouseup", "left", 100, 200},
                                           {"mousedown", "right", 300, 150},
                                           {"mouseup", "right", 300, 150}}) {
    EXPECT_TRUE(run_.waitForRecord([&](const auto& r) { return isClick(r, type, button, x, y); }))
        << type << " " << button << "\n"
        << run_.process().stdoutText();
  }

  // The pause has no acknowledgement: give it, and the clicks, ample time to arrive.
  run_.process().writeToStdin("pause\n");
  std::this_thread::sleep_for(1500ms);
  xdotool({"mousemove", "50", "50", "click", "1", "click", "3"});
  std::this_thread::sleep_for(1500ms);
  run_.process().writeToStdin("resume\n");
  std::this_thread::sleep_for(1500ms);
  xdotool({"mousemove", "60", "70", "click", "1"});
  EXPECT_TRUE(run_.waitForRecord([](const auto& r) {
    return isClick(r, "mouseup", "left", 60, 70);
  })) << run_.process().stdoutText();
  for (const auto& record : run_.records()) {
    EXPECT_FALSE(record["x"] == 50 && record["y"] == 50) << record.dump();
  }
}

// A record's time is taken when it is made, so the threads that make and
// write records must not wait behind the encoder's, which keep the default.
TEST_F(RecorderInput, RecordsAreMadeAndWrittenByThreadsWithShortTurns) {
  bool kernelHasShortTurns = false;
  std::thread([&] { kernelHasShortTurns = platform::preferPromptWakeups(); }).join();
  if (!kernelHasShortTurns) GTEST_SKIP() << "the kernel has no short turns";
  xdotool({"click", "1"});  // the stdout thread starts with the first record
  ASSERT_TRUE(run_.waitForRecord([](const auto& r) { return r.value("type", "") == "mouseup"; }));
  const pid_t pid = run_.process().pid();
  std::map<std::string, std::vector<int64_t>> slicesByThread;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    const pid_t tid = std::stoi(task.path().filename().string());
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    slicesByThread[tid == pid ? "main" : name].push_back(test::schedulingReportOf(pid, tid).slice);
  }
  const int64_t prompt = std::chrono::nanoseconds(platform::kPromptTurn).count();
  EXPECT_THAT(slicesByThread["main"], testing::ElementsAre(prompt));
  EXPECT_THAT(slicesByThread["stdout"], testing::ElementsAre(prompt));
  for (const char* encoding : {"writer", "x11.content"}) {
    EXPECT_THAT(slicesByThread[encoding], testing::AllOf(testing::Not(testing::IsEmpty()),
                                                         testing::Each(testing::Gt(prompt))))
        << encoding;
  }
}

TEST_F(RecorderInput, TypedTextLeavesOnlyKeyCategories) {
  const std::string sentence = "quiz jumbo vex";
  xdotool({"type", "--delay", "50", sentence});
  // The last key's release marks the end of the sentence.
  std::vector<nlohmann::json> keys;
  for (int attempt = 0; attempt < 600; ++attempt) {
    keys.clear();
    for (const auto& record : run_.records()) {
      const std::string type = record.value("type", "");
      if (type == "keydown" || type == "keyup") keys.push_back(record);
    }
    if (std::count_if(keys.begin(), keys.end(),
                      [](const auto& r) { return r["type"] == "keyup"; }) >= 14) {
      break;
    }
    std::this_thread::sleep_for(50ms);
  }

  std::string categories;
  for (const auto& record : keys) {
    EXPECT_FALSE(record.contains("keyLabel")) << record.dump();
    if (record["type"] == "keydown") {
      categories += record["keyCategory"] == "whitespace" ? ' ' : '*';
      EXPECT_TRUE(record["keyCategory"] == "character" || record["keyCategory"] == "whitespace")
          << record.dump();
    }
  }
  EXPECT_EQ(categories, "**** ***** ***");
  const std::string text = run_.process().stdoutText();
  for (const char* word : {"quiz", "jumbo", "vex"}) EXPECT_EQ(text.find(word), std::string::npos);
  for (const auto& record : run_.records()) {
    for (const auto& [key, value] : record.items()) {
      if (value.is_string()) {
        EXPECT_NE(value.get<std::string>().size(), 1u) << record.dump();
      }
    }
  }
}

}  // namespace
}  // namespace qc::test
