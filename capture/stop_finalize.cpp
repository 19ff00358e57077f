#include <semaphore>

#include "capture/capture_engine.h"
#include "output/standard_streams.h"

namespace qc {

void CaptureEngine::stop() {
  stopWithCompletion(nullptr);
}

void CaptureEngine::stopWithCompletion(std::function<void()> completion) {
  std::shared_ptr<platform::CaptureStream> stream;
  {
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    stopRequested_ = true;
    if (startPhase_ == StartPhase::Building) {
      // The start is making the writer and the stream on another thread; it
      // runs this stop again when it is done, so nothing it makes is left open.
      deferredStop_ = std::move(completion);
      return;
    }
    stream = std::move(stream_);
  }
  boundsTimer_.reset();

  if (!stream) {
    finalizeWriterWithCompletion(std::move(completion));
    return;
  }
  stream->stopCapture([self = shared_from_this(), completion = std::move(completion)](
                          std::optional<platform::Error> error) mutable {
    if (error) {
      output::logLine("[CaptureEngine] stopCapture error: %s\n", error->description.c_str());
    }
    // Detaching the writer on the sample queue also waits for every sample the
    // stream handed over before it stopped.
    self->finalizeWriterWithCompletion(std::move(completion));
  });
}

void CaptureEngine::finalizeWriterWithCompletion(std::function<void()> completion) {
  const DetachedWriter detached = detachWriter();
  if (!detached.writer) {
    if (completion) completion();
    return;
  }

  double duration = 0.0;
  double effectiveFps = 0.0;
  if (sessionWallStart_ > 0.0) {
    duration = platform_.hostClock().seconds() - sessionWallStart_;
    if (duration > 0) effectiveFps = static_cast<double>(framesWritten_) / duration;
  }
  if (framesWritten_ != 0) {
    output::logLine(
        "[CaptureEngine] finalizing — written=%lu complete=%lu idle=%lu synthetic=%lu dropped=%lu "
        "duration=%.1fs effectiveFps=%.1f (target=%ld)\n",
        framesWritten_, framesComplete_, framesIdle_, framesSynthetic_, framesDropped_, duration,
        effectiveFps, options_.fps);
  } else {
    output::logLine("[CaptureEngine] warning: finalizing with zero frames written\n");
  }

  if (detached.videoInput) detached.videoInput->markAsFinished();
  if (detached.audioInput) detached.audioInput->markAsFinished();
  detached.writer->finishWriting([writer = detached.writer, completion = std::move(completion)] {
    if (writer->status() != platform::kWriterStatusCompleted) {
      if (auto error = writer->error()) {
        output::logLine("[CaptureEngine] finishWriting error: %s\n", error->description.c_str());
      }
    }
    if (completion) completion();
  });
}

void CaptureEngine::abandonWriter() {
  const DetachedWriter detached = detachWriter();
  if (detached.writer) detached.writer->cancelWriting();
}

CaptureEngine::DetachedWriter CaptureEngine::detachWriter() {
  // On the sample queue, so that no run of the sample handler sees the writer
  // vanish halfway; this also covers a stream that stopped on an error.
  DetachedWriter detached;
  auto detach = [this, &detached] {
    detached = {std::move(assetWriter_), std::move(videoInput_), std::move(audioInput_)};
    lastCompletePixelBuffer_ = nullptr;
  };
  if (sampleQueue_->isCurrent()) {
    detach();
    return detached;
  }
  std::binary_semaphore done(0);
  sampleQueue_->post([&] {
    detach();
    done.release();
  });
  done.acquire();
  return detached;
}

void CaptureEngine::didStopWithError(platform::CaptureStream&, const platform::Error& error) {
  output::logLine("[CaptureEngine] stream stopped with error: %s (domain=%s code=%ld)\n",
                  error.description.c_str(), error.domain.c_str(), error.code);
  mainQueue_.post([self = shared_from_this()] {
    std::lock_guard<std::mutex> lock(self->lifecycleMutex_);
    self->stream_ = nullptr;
  });
}

void CaptureEngine::didReportNotice(platform::CaptureStream&, const std::string& notice) {
  output::logLine("[QuilloryCapture] %s\n", notice.c_str());
}

}  // namespace qc
