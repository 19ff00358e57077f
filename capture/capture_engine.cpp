#include "capture/capture_engine.h"

#include "capture/audio_feed.h"
#include "capture/capture_errors.h"
#include "capture/start_sequence.h"
#include "output/standard_streams.h"
#include "platform/frame_rate.h"

namespace qc {
namespace {

void logNotice(const std::string& notice) {
  output::log(output::LogSource::program, "%s\n", notice.c_str());
}

}  // namespace

CaptureEngine::CaptureEngine(platform::Platform& platform, platform::MainQueue& mainQueue,
                             EngineOptions options)
    : platform_(platform),
      mainQueue_(mainQueue),
      options_(std::move(options)),
      pauseClock_(platform.hostClock(), FrameGrid(platform::recordedFrameRate(options_.fps))),
      sampleQueue_(std::make_shared<platform::SerialQueue>("ql.capture.sample")),
      pipeline_(platform.hostClock(), options_.fps) {}

// Start.

void CaptureEngine::startWithCompletion(StartCompletion completion) {
  {
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    startPhase_ = StartPhase::querying;
  }
  platform_.recordableContent().findRecordableContent(
      [self = shared_from_this(), completion = std::move(completion)](
          platform::Result<platform::RecordableContent> content) mutable {
        self->runStartSequence(content, std::move(completion));
      });
}

void CaptureEngine::runStartSequence(const platform::Result<platform::RecordableContent>& content,
                                     StartCompletion completion) {
  if (!enterBuildingPhase()) {
    completion(stoppedBeforeStartError());
    return;
  }
  if (!content) {
    endStart();
    completion(content.error());
    return;
  }

  auto started =
      StartSequence(options_, platform_, sampleQueue_, weak_from_this(), weak_from_this())
          .run(*content);
  if (!started) {
    endStart();
    completion(started.error());
    return;
  }
  sampleQueue_->sync([this, &started] { pipeline_.attachWriter(std::move(started->writer)); });
  {
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    stream_ = started->stream;
  }
  if (started->window) {
    mainQueue_.post([weak = weak_from_this(), reported = *started->window] {
      if (auto self = weak.lock()) self->startBoundsPoll(reported);
    });
  }
  startAudio();
  // The start ends once the stream has been asked to start, so that a stop
  // held back meanwhile always finds a stream it can stop.
  started->stream->start([self = shared_from_this(),
                          completion = std::move(completion)](platform::Result<void> started) {
    if (!started) {
      std::unique_ptr<platform::AudioSource> audio;
      {
        std::lock_guard<std::mutex> lock(self->lifecycleMutex_);
        audio = std::move(self->audio_);
      }
      audio.reset();
      self->abandonWriter();
      completion(started.error());
      return;
    }
    completion(std::nullopt);
  });
  endStart();
}

void CaptureEngine::startAudio() {
  auto feed = std::make_shared<AudioFeed>(
      sampleQueue_,
      [weak = weak_from_this()](const platform::MediaSample& piece) {
        if (auto self = weak.lock()) {
          self->pipeline_.handleSample(piece, SampleKind::audio, self->pauseClock_.snapshot());
        }
      },
      logNotice);
  auto audio = platform_.audioSources().startAudio(
      {[feed](const platform::MediaSample& piece) { feed->deliver(piece); }, logNotice});
  if (!audio) {
    logNotice("warning: system audio unavailable (" + audio.error().description +
              "); the audio track will be silent");
    return;
  }
  std::lock_guard<std::mutex> lock(lifecycleMutex_);
  audio_ = std::move(*audio);
}

void CaptureEngine::abandonWriter() {
  std::shared_ptr<platform::MediaWriter> file;
  sampleQueue_->sync([this, &file] { file = pipeline_.detachWriter(); });
  if (file) file->cancel();
}

bool CaptureEngine::enterBuildingPhase() {
  std::lock_guard<std::mutex> lock(lifecycleMutex_);
  if (stopRequested_) {
    startPhase_ = StartPhase::done;
    return false;
  }
  startPhase_ = StartPhase::building;
  return true;
}

void CaptureEngine::endStart() {
  std::optional<std::function<void()>> deferredStop;
  {
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    startPhase_ = StartPhase::done;
    deferredStop.swap(deferredStop_);
  }
  if (deferredStop) {
    mainQueue_.post([self = shared_from_this(), stopCompletion = std::move(*deferredStop)] {
      self->stopWithCompletion(stopCompletion);
    });
  }
}

void CaptureEngine::startBoundsPoll(WindowPlacement reported) {
  if (!options_.windowId || boundsPoll_) return;
  {
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    if (stopRequested_) return;
  }
  boundsPoll_ = std::make_unique<BoundsPoll>(mainQueue_, platform_.windowList(),
                                             platform_.screens(), *options_.windowId, reported);
}

// Samples and pausing.

void CaptureEngine::receiveScreenSample(platform::CaptureStream&,
                                        const platform::MediaSample& sample) {
  pipeline_.handleSample(sample, SampleKind::screen, pauseClock_.snapshot());
}

void CaptureEngine::pause() {
  pauseClock_.pause();
}

void CaptureEngine::resume() {
  pauseClock_.resume();
}

// Stop.

void CaptureEngine::stop() {
  stopWithCompletion(nullptr);
}

void CaptureEngine::stopWithCompletion(std::function<void()> completion) {
  std::shared_ptr<platform::CaptureStream> stream;
  std::unique_ptr<platform::AudioSource> audio;
  {
    std::lock_guard<std::mutex> lock(lifecycleMutex_);
    stopRequested_ = true;
    if (startPhase_ == StartPhase::building) {
      // The start is making the writer and the stream on another thread; it
      // runs this stop again when it is done, so nothing it makes is left open.
      deferredStop_ = std::move(completion);
      return;
    }
    stream = std::move(stream_);
    audio = std::move(audio_);
  }
  boundsPoll_.reset();
  // Stops at once, whatever the sound server does.
  audio.reset();

  if (!stream) {
    finalizeWriterWithCompletion(std::move(completion));
    return;
  }
  stream->stop([self = shared_from_this(),
                completion = std::move(completion)](platform::Result<void> stopped) mutable {
    if (!stopped) {
      output::log(output::LogSource::captureEngine, "stopCapture error: %s\n",
                  stopped.error().description.c_str());
    }
    // Detaching the writer on the sample queue also waits for every sample the
    // stream handed over before it stopped.
    self->finalizeWriterWithCompletion(std::move(completion));
  });
}

void CaptureEngine::finalizeWriterWithCompletion(std::function<void()> completion) {
  // On the sample queue, so that no sample's handling sees the writer vanish
  // halfway; this also covers a stream that stopped on an error.
  std::shared_ptr<platform::MediaWriter> file;
  PipelineStats stats;
  sampleQueue_->sync([this, &file, &stats] {
    file = pipeline_.detachWriter();
    stats = pipeline_.stats();
  });
  if (!file) {
    if (completion) completion();
    return;
  }
  finishWriter(std::move(file), stats, platform_.hostClock().seconds(), options_.fps,
               std::move(completion));
}

void CaptureEngine::streamFailed(platform::CaptureStream&, const platform::Error& error) {
  output::log(output::LogSource::captureEngine,
              "stream stopped with error: %s (domain=%s code=%ld)\n", error.description.c_str(),
              error.domain.c_str(), error.code);
  mainQueue_.post([self = shared_from_this()] {
    std::lock_guard<std::mutex> lock(self->lifecycleMutex_);
    self->stream_ = nullptr;
  });
}

void CaptureEngine::streamNotice(platform::CaptureStream&, const std::string& notice) {
  logNotice(notice);
}

}  // namespace qc
