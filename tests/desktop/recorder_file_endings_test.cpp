// How a recording's file ends up when its disk fills.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "recorder_harness.h"

namespace qc::test {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;
inline const std::string kNoiseWindow = std::string(QC_TEST_CLIENTS_DIR) + "/noise_window";

// A small tmpfs at a folder, unmounted when it goes.
class SmallDisk {
 public:
  SmallDisk(std::string folder, const char* size) : folder_(std::move(folder)) {
    std::filesystem::create_directory(folder_);
    mounted_ = mount("tmpfs", folder_.c_str(), "tmpfs", 0, size) == 0;
  }
  ~SmallDisk() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  std::string folder_;
  bool mounted_ = false;
};

class RecorderFileEndings : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    desktop_ = std::make_unique<VirtualDesktop>(
        VirtualDesktop::Options{.width = kWidth, .height = kHeight, .sound = true});
  }
  static void TearDownTestSuite() { desktop_.reset(); }

  static std::unique_ptr<VirtualDesktop> desktop_;
  ScratchFolder scratch_;
};

std::unique_ptr<VirtualDesktop> RecorderFileEndings::desktop_;

TEST_F(RecorderFileEndings, AFullDiskIsReportedAtOnceAndTheFileUpToThenPlays) {
  const std::string disk = scratch_.file("small-disk");
  SmallDisk small(disk, "size=3m");
  if (!small.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs: " << strerror(errno);
  ChildProcess& noise = desktop_->spawn({kNoiseWindow, "640x360+0+0"});
  ASSERT_TRUE(noise.waitForStdout("shown", 30s)) << noise.stderrText();
  const std::string file = disk + "/full.mp4";
  RecorderRun run(*desktop_, {"--output", file, "--fps", "30"});
  ASSERT_TRUE(run.waitUntilRecording()) << run.process().stderrText();
  const std::string line =
      "[CaptureEngine] writer failed: Cannot write " + file + ": No space left on device\n";
  EXPECT_TRUE(run.process().waitForStderr(line, 60s)) << run.process().stderrText();
  EXPECT_EQ(run.interruptAndWait(), 0);
  noise.signal(SIGTERM);
  const std::string text = run.process().stderrText();
  size_t count = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
  EXPECT_EQ(count, 1u) << text;

  // Every frame up to the failure decodes.
  const auto probe = probeStreams(file);
  ASSERT_TRUE(probe.contains("streams")) << probe.dump();
  EXPECT_EQ(probe["streams"].size(), 2u);
  EXPECT_GT(videoFrameTimes(file).size(), 5u);
}

}  // namespace
}  // namespace qc::test
