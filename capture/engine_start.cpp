#include "capture/capture_engine.h"
#include "capture/capture_errors.h"
#include "output/standard_streams.h"

namespace qc {
namespace {

platform::StreamConfiguration streamConfiguration(size_t width, size_t height, int64_t fps) {
  platform::StreamConfiguration configuration;
  configuration.width = width;
  configuration.height = height;
  configuration.minimumFrameInterval = platform::MediaTime::make(1, static_cast<int32_t>(fps));
  configuration.capturesAudio = true;
  return configuration;
}

}  // namespace

void CaptureEngine::startWithCompletion(StartCompletion completion) {
  {
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    startPhase_ = StartPhase::Querying;
  }
  platform_.shareableContent().getShareableContent(
      [self = shared_from_this(), completion = std::move(completion)](
          std::optional<platform::ShareableContent> content,
          std::optional<platform::Error> error) mutable {
        self->runStartSequence(content, error, std::move(completion));
      });
}

void CaptureEngine::runStartSequence(const std::optional<platform::ShareableContent>& content,
                                     const std::optional<platform::Error>& queryError,
                                     StartCompletion completion) {
  if (!enterBuildingPhase()) {
    completion(stoppedBeforeStartError());
    return;
  }
  auto fail = [this, &completion](platform::Error error) {
    abandonWriter();
    endStart();
    completion(std::move(error));
  };
  if (queryError || !content) {
    fail(queryError.value_or(platform::Error{kCaptureErrorDomain, 0, "No shareable content"}));
    return;
  }

  output::logLine("[CaptureEngine] shareable content: displays=%lu windows=%lu\n",
                  content->displays.size(), content->windows.size());
  if (content->windows.empty()) {
    output::logLine(
        "[CaptureEngine] warning: no windows returned; verify Screen Recording permission for "
        "QuilloryCapture\n");
  }

  std::optional<platform::Error> error;
  const std::optional<CaptureTarget> target = options_.windowId.has_value()
                                                  ? chooseWindowTarget(*content, error)
                                                  : chooseDisplayTarget(*content, error);
  if (!target) {
    fail(*error);
    return;
  }
  const platform::StreamConfiguration configuration =
      streamConfiguration(target->width, target->height, options_.fps);

  if (auto writerError = setUpWriter(target->width, target->height)) {
    fail(*writerError);
    return;
  }

  std::shared_ptr<platform::CaptureStream> stream =
      platform_.captureStreams().createStream(target->filter, configuration, weak_from_this());
  for (auto type : {platform::kStreamOutputScreen, platform::kStreamOutputAudio}) {
    if (auto attached = stream->addStreamOutput(weak_from_this(), type, sampleQueue_); !attached) {
      fail(attached.error());
      return;
    }
  }
  {
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    stream_ = stream;
  }

  if (options_.windowId.has_value()) {
    mainQueue_.post([weak = weak_from_this()] {
      if (auto self = weak.lock()) self->startBoundsPoll();
    });
  }
  // The start ends once the stream has been asked to start, so that a stop
  // held back meanwhile always finds a stream it can stop.
  stream->startCapture([self = shared_from_this(),
                        completion = std::move(completion)](std::optional<platform::Error> error) {
    if (error) self->abandonWriter();
    completion(std::move(error));
  });
  endStart();
}

bool CaptureEngine::enterBuildingPhase() {
  std::lock_guard<std::mutex> lock(lifecycleMutex_);
  if (stopRequested_) {
    startPhase_ = StartPhase::Done;
    return false;
  }
  startPhase_ = StartPhase::Building;
  return true;
}

void CaptureEngine::endStart() {
  std::optional<std::function<void()>> deferredStop;
  {
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    startPhase_ = StartPhase::Done;
    deferredStop.swap(deferredStop_);
  }
  if (deferredStop) {
    mainQueue_.post([self = shared_from_this(), stopCompletion = std::move(*deferredStop)] {
      self->stopWithCompletion(stopCompletion);
    });
  }
}

}  // namespace qc
