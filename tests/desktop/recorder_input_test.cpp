// Pointer and key records of the shipped program, driven with xdotool.
#include <gtest/gtest.h>

#include <thread>

#include "recorder_harness.h"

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
