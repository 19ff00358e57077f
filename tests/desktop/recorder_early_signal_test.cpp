// The stop signals from the first moments of the program on: while the
// launcher runs, while the program's libraries load, before main and while the
// recording starts. And the program installed without one of its modules.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "recorder_harness.h"

namespace qc::test {
namespace {

// The program the launcher runs, which loads the media module beside it.
inline const std::string kRealProgram = QC_REAL_PROGRAM;

bool shutdownSignalsBlocked(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigBlk:", 0) != 0) continue;
    const unsigned long long blocked = std::stoull(line.substr(7), nullptr, 16);
    const unsigned long long wanted = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1));
    return (blocked & wanted) == wanted;
  }
  return false;
}

bool mapsSharedLibrary(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find(".so") != std::string::npos && line.find("/ld-linux") == std::string::npos) {
      return true;
    }
  }
  return false;
}

// Whether the process has run its first instruction: both shutdown signals
// are blocked (the launcher's first instructions), or a dynamic loader has
// mapped a library. A signal the kernel delivers before a program's first
// instruction ends any program, so moments are counted from here; a program
// that loads libraries before it blocks the signals is caught at moment 0.
bool hasBegun(pid_t pid) {
  return shutdownSignalsBlocked(pid) || mapsSharedLibrary(pid);
}

class RecorderEarlySignal : public SharedDesktopTest<RecorderEarlySignal> {};

TEST_F(RecorderEarlySignal, ASignalAtAnyMomentEndsTheProcessWithStatusZero) {
  // The later moments come while the recording starts or once it runs.
  const std::chrono::milliseconds moments[] = {0ms,  1ms,   5ms,   10ms,  20ms,
                                               50ms, 100ms, 200ms, 400ms, 1000ms};
  // A closed terminal's SIGHUP, and the SIGINT of a parent that runs the
  // recorder as a background job, which hands it down ignored.
  const struct {
    int signal;
    bool ignoredByParent;
  } stops[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGINT, true}};
  int recorded = 0;
  for (const auto& stop : stops) {
    for (const auto moment : moments) {
      const std::string name = std::string(strsignal(stop.signal)) +
                               (stop.ignoredByParent ? " ignored by the parent" : "") + " at " +
                               std::to_string(moment.count()) + " ms";
      SCOPED_TRACE(name);
      const std::string file = scratch_.file("early-" + std::to_string(stop.signal) +
                                             (stop.ignoredByParent ? "-ignored-" : "-") +
                                             std::to_string(moment.count()) + ".mp4");
      std::optional<IgnoredSignal> ignored;
      if (stop.ignoredByParent) ignored.emplace(stop.signal);
      RecorderRun run(*desktop_, {"--output", file});
      ignored.reset();
      const pid_t pid = run.process().pid();
      for (auto until = std::chrono::steady_clock::now() + 10s;
           !hasBegun(pid) && std::chrono::steady_clock::now() < until;) {
      }
      ASSERT_TRUE(hasBegun(pid));
      std::this_thread::sleep_for(moment);
      run.process().signal(stop.signal);
      EXPECT_EQ(run.waitForEnd(), 0) << run.process().stderrText();
      // A start cut short leaves nothing; a recording that began, a file that plays.
      if (!std::filesystem::exists(file)) continue;
      ++recorded;
      EXPECT_EQ(decodeErrors(file), "") << run.process().stderrText();
      const auto probe = probeStreams(file);
      ASSERT_TRUE(probe.contains("streams")) << probe.dump();
      EXPECT_EQ(probe["streams"].size(), 2u) << probe.dump();
    }
  }
  std::cout << recorded << " of " << std::size(stops) * std::size(moments)
            << " signals came once a file was made\n";
}

TEST_F(RecorderEarlySignal, WithoutAModuleTheModesThatNeedItFailOrGoWithoutSound) {
  // The installed layout, bin/ and lib/quillorycapture/, without one module.
  struct Case {
    const char* missing;            // the module left out, whose absence is reported
    int recording;                  // status of a recording, stopped once started
    bool fileLeft;                  // whether that recording leaves a file
    const char* lineBeforeMissing;  // what the report says before the module's path
  };
  const Case cases[] = {
      {"libquillorycapture-media.so", 1, false,
       "QuilloryCapture start error: the media module cannot be loaded: "},
      {"libquillorycapture-audio.so", 0, true,
       "[QuilloryCapture] warning: system audio unavailable (the audio module cannot be loaded: "},
      // The codec library loads once the recording runs: the writer then
      // fails, as on a full disk (said at once, or at the finish when that
      // comes first), and the file that never got a fragment goes.
      {"libquillorycapture-codecs.so", 0, false, "Cannot start writing "},
  };
  const char* modules[] = {"libquillorycapture-media.so", "libquillorycapture-audio.so",
                           "libquillorycapture-codecs.so"};
  const std::string builtFolder = std::filesystem::path(kRealProgram).parent_path();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    const std::string root = scratch_.file(std::string("without-") + c.missing);
    const std::string bin = root + "/bin";
    const std::string privateFolder = root + "/lib/quillorycapture";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(privateFolder);
    std::filesystem::copy_file(kProgram, bin + "/QuilloryCapture");
    std::filesystem::copy_file(kRealProgram, privateFolder + "/QuilloryCapture");
    for (const std::string module : modules) {
      if (module != c.missing) {
        std::filesystem::copy_file(builtFolder + "/" + module, privateFolder + "/" + module);
      }
    }
    const std::string launcher = bin + "/QuilloryCapture";

    ChildProcess version({launcher, "--version"}, desktop_->environment());
    EXPECT_EQ(version.waitForExit(60s), 0);
    ASSERT_TRUE(version.waitForOutputEnd(10s));
    EXPECT_EQ(version.stdoutText().rfind("QuilloryCapture ", 0), 0u) << version.stdoutText();

    const std::string file = root + "/recording.mp4";
    ChildProcess recording({launcher, "--output", file}, desktop_->environment());
    if (c.recording == 0) {
      ASSERT_TRUE(recording.waitForStderr("Recording started\n", 60s)) << recording.stderrText();
      recording.signal(SIGINT);
    }
    EXPECT_EQ(recording.waitForExit(60s), c.recording);
    ASSERT_TRUE(recording.waitForOutputEnd(10s));
    EXPECT_NE(recording.stderrText().find(c.lineBeforeMissing), std::string::npos)
        << recording.stderrText();
    const std::string missing = privateFolder + "/" + c.missing +
                                ": cannot open shared object file: No such file or directory";
    EXPECT_NE(recording.stderrText().find(missing), std::string::npos) << recording.stderrText();
    // Without sound the file still has its (silent) audio track.
    EXPECT_EQ(std::filesystem::exists(file), c.fileLeft);
    if (c.fileLeft) {
      EXPECT_EQ(probeStreams(file)["streams"].size(), 2u);
    }
  }
}

}  // namespace
}  // namespace qc::test
