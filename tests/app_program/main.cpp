// The recorder on the simulated platform, as a process of its own, so that
// tests can write control lines to it, signal it and see how it exits.
//
//   app_program <scenario> <QuilloryCapture arguments...>
//
// Scenarios:
//   record          one 1280x720 display; every operation completes
//   finish-never    as record, but the file never finishes
//   content-error   the query of what can be captured fails
//   content-held    that query never answers, so the capture never starts
//   untrusted       as record, without the permission to observe input
//
// Every scenario writes "[sim] content query\n" on standard error when the
// recorder asks what can be captured, and on SIGUSR1 the system cursor becomes
// an I-beam, which a running, unpaused monitor reports as a "text" move.

#include <asio/signal_set.hpp>
#include <csignal>
#include <memory>
#include <string>

#include "app/quillory_capture.h"
#include "output/standard_streams.h"
#include "platform/main_queue.h"
#include "sim/sim_platform.h"

namespace {

using namespace qc;

class AnnouncedContent : public platform::ShareableContentProvider {
 public:
  explicit AnnouncedContent(sim::SimShareableContent& content) : content_(content) {}
  void getShareableContent(Completion completion) override {
    output::logLine("[sim] content query\n");
    content_.getShareableContent(std::move(completion));
  }

 private:
  sim::SimShareableContent& content_;
};

class ProgramPlatform : public sim::SimPlatform {
 public:
  explicit ProgramPlatform(const std::string& scenario) : announced_(content) {
    const platform::Screen screen{{0, 0, 1280, 720}, 1, 1.0};
    screensSim.set({screen}, screen);
    content.content.displays = {{1, 1280, 720}};
    content.content.windows = {{10, "Terminal"}};
    content.holdAnswer = scenario == "content-held";
    if (scenario == "content-error") {
      content.error = platform::Error{"SimContent", 7, "simulated content failure"};
    }
    writers.script.holdFinish = scenario == "finish-never";
    permissionsSim.accessibilityTrusted = scenario != "untrusted";
  }

  platform::ShareableContentProvider& shareableContent() override { return announced_; }

  void showIBeam() {
    auto image = std::make_shared<platform::CursorImage>();
    image->size = {9, 18};
    cursorsSim.current =
        std::make_shared<platform::Cursor>(platform::Cursor{"", image, platform::Point{4, 9}});
  }

 private:
  AnnouncedContent announced_;
};

void onCursorSignal(asio::signal_set& signals, ProgramPlatform& platform) {
  signals.async_wait([&signals, &platform](const std::error_code& error, int) {
    if (error) return;
    platform.showIBeam();
    onCursorSignal(signals, platform);
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  platform::MainQueue mainQueue;
  ProgramPlatform platform(argv[1]);
  asio::signal_set cursorSignal(mainQueue.context(), SIGUSR1);
  onCursorSignal(cursorSignal, platform);
  // The recorder sees the scenario name where it expects its own name.
  return runQuilloryCapture(argc - 1, argv + 1, platform, mainQueue);
}
