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
//   start-held      the stream's start answers, with success, only when the
//                   stream is asked to stop, as a real stream's may; the file
//                   then takes 300 ms to finish
//
// Every scenario writes "[sim] content query\n" on standard error when the
// recorder asks what can be captured, "[sim] stream start\n" when it starts
// the stream, and on SIGUSR1 the system cursor becomes
// an I-beam, which a running, unpaused monitor reports as a "text" move.

#include <asio/signal_set.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <csignal>
#include <memory>
#include <string>

#include "app/quillory_capture.h"
#include "app/shutdown_signals.h"
#include "output/standard_streams.h"
#include "platform/main_queue.h"
#include "sim/sim_platform.h"

namespace {

using namespace qc;

class AnnouncedContent : public platform::RecordableContentQuery {
 public:
  explicit AnnouncedContent(sim::SimRecordableContent& content) : content_(content) {}
  void findRecordableContent(Completion completion) override {
    output::logLine("[sim] content query\n");
    content_.findRecordableContent(std::move(completion));
  }

 private:
  sim::SimRecordableContent& content_;
};

class AnnouncedStream : public platform::CaptureStream {
 public:
  AnnouncedStream(std::shared_ptr<sim::SimCaptureStream> inner, bool startAnsweredAtStop,
                  asio::steady_timer& finishTimer, sim::SimMediaWriters& writers)
      : inner_(std::move(inner)),
        startAnsweredAtStop_(startAnsweredAtStop),
        finishTimer_(finishTimer),
        writers_(writers) {}

  platform::Result<void> attachOutput(std::weak_ptr<platform::StreamOutput> output,
                                      std::shared_ptr<platform::SerialQueue> queue) override {
    return inner_->attachOutput(std::move(output), std::move(queue));
  }
  void start(Completion completion) override {
    output::logLine("[sim] stream start\n");
    inner_->start(std::move(completion));
  }
  void stop(Completion completion) override {
    if (!startAnsweredAtStop_) {
      inner_->stop(std::move(completion));
      return;
    }
    inner_->completeStart();
    inner_->stop(std::move(completion));
    finishTimer_.expires_after(std::chrono::milliseconds(300));
    finishTimer_.async_wait(
        [&writers = writers_](const std::error_code&) { writers.last()->completeFinish(); });
  }

 private:
  std::shared_ptr<sim::SimCaptureStream> inner_;
  const bool startAnsweredAtStop_;
  asio::steady_timer& finishTimer_;
  sim::SimMediaWriters& writers_;
};

class AnnouncedStreams : public platform::CaptureStreamFactory {
 public:
  AnnouncedStreams(sim::SimCaptureStreams& streams, sim::SimMediaWriters& writers,
                   bool startAnsweredAtStop, asio::io_context& context)
      : streams_(streams),
        writers_(writers),
        startAnsweredAtStop_(startAnsweredAtStop),
        finishTimer_(context) {}

  std::shared_ptr<platform::CaptureStream> createStream(
      const platform::StreamContent& content, const platform::StreamSettings& configuration,
      std::weak_ptr<platform::StreamDelegate> delegate) override {
    auto inner = std::static_pointer_cast<sim::SimCaptureStream>(
        streams_.createStream(content, configuration, std::move(delegate)));
    return std::make_shared<AnnouncedStream>(std::move(inner), startAnsweredAtStop_, finishTimer_,
                                             writers_);
  }

 private:
  sim::SimCaptureStreams& streams_;
  sim::SimMediaWriters& writers_;
  const bool startAnsweredAtStop_;
  asio::steady_timer finishTimer_;
};

class ProgramPlatform : public sim::SimPlatform {
 public:
  ProgramPlatform(const std::string& scenario, asio::io_context& context)
      : announced_(content),
        announcedStreams_(streams, writers, scenario == "start-held", context) {
    const platform::Screen screen{{0, 0, 1280, 720}, 1, 1.0};
    screensSim.set({screen}, screen);
    content.content.displays = {{1, 1280, 720}};
    content.content.windows = {{10, "Terminal"}};
    content.holdAnswer = scenario == "content-held";
    if (scenario == "content-error") {
      content.error = platform::Error{"SimContent", 7, "simulated content failure"};
    }
    writers.script.holdFinish = scenario == "finish-never" || scenario == "start-held";
    streams.script.holdStart = scenario == "start-held";
    if (scenario == "untrusted") permissionsSim.inputAnswer = platform::PermissionAdvice{};
  }

  platform::RecordableContentQuery& recordableContent() override { return announced_; }
  platform::CaptureStreamFactory& captureStreams() override { return announcedStreams_; }

  void showIBeam() {
    cursorsSim.current = std::make_shared<platform::Cursor>(
        platform::Cursor{"", platform::CursorImage{{9, 18}, {}}, platform::Point{4, 9}});
  }

 private:
  AnnouncedContent announced_;
  AnnouncedStreams announcedStreams_;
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
  qc::blockShutdownSignals();
  if (argc < 2) return 2;
  platform::MainQueue mainQueue;
  ProgramPlatform platform(argv[1], mainQueue.context());
  asio::signal_set cursorSignal(mainQueue.context(), SIGUSR1);
  onCursorSignal(cursorSignal, platform);
  // The recorder sees the scenario name where it expects its own name.
  return runQuilloryCapture(argc - 1, argv + 1, platform, mainQueue);
}
