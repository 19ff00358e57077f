#include "capture/capture_engine.h"
#include "output/standard_streams.h"

namespace qc {
namespace {

// Screen samples without a status attachment count as complete.
long frameStatus(const platform::SampleBuffer& sample) {
  if (!sample.attachments || !sample.attachments->frameStatus)
    return platform::kFrameStatusComplete;
  return *sample.attachments->frameStatus;
}

}  // namespace

void CaptureEngine::didOutputSampleBuffer(platform::CaptureStream&,
                                          const platform::SampleBuffer& sample,
                                          platform::StreamOutputType type) {
  const PauseSnapshot pause = pauseSnapshot();
  if (pause.isPaused) return;
  if (!assetWriter_) return;
  if (const auto status = assetWriter_->status(); status != platform::kWriterStatusWriting) {
    if (status == platform::kWriterStatusFailed) reportWriterFailure();
    return;
  }
  if (type == platform::kStreamOutputScreen) {
    handleScreenSample(sample, pause.pauseOffset);
  } else {
    handleAudioSample(sample, pause.pauseOffset);
  }
}

void CaptureEngine::handleAudioSample(const platform::SampleBuffer& sample,
                                      platform::MediaTime pauseOffset) {
  if (!audioInput_ || !sessionStarted_) return;
  const auto adjusted = adjustedSampleBuffer(sample, pauseOffset);
  if (audioInput_->isReadyForMoreMediaData()) {
    audioInput_->appendSampleBuffer(adjusted ? *adjusted : sample);
    return;
  }
  ++audioBuffersDropped_;
  output::logLine("[CaptureEngine] dropped audio buffer — writer not ready (dropped=%lu)\n",
                  audioBuffersDropped_);
}

void CaptureEngine::reportWriterFailure() {
  // Once: the writer takes no more samples, and the stop reports the outcome.
  if (loggedWriterFailure_) return;
  loggedWriterFailure_ = true;
  if (auto error = assetWriter_->error()) {
    output::logLine("[CaptureEngine] writer failed: %s\n", error->description.c_str());
  } else {
    output::logLine("[CaptureEngine] writer failed (unknown error)\n");
  }
}

void CaptureEngine::handleScreenSample(const platform::SampleBuffer& sample,
                                       platform::MediaTime pauseOffset) {
  if (!videoInput_) return;
  if (sample.attachments && sample.attachments->framesDroppedBefore > 0) {
    framesDropped_ += sample.attachments->framesDroppedBefore;
    output::logLine(
        "[CaptureEngine] dropped %lu frames — sample queue full (written=%lu dropped=%lu)\n",
        sample.attachments->framesDroppedBefore, framesWritten_, framesDropped_);
  }
  const long status = frameStatus(sample);
  if (status == platform::kFrameStatusComplete) {
    handleCompleteFrame(sample, pauseOffset);
  } else if (status == platform::kFrameStatusIdle) {
    handleIdleFrame(sample, pauseOffset);
  } else {
    output::logLine("[CaptureEngine] skipping frame with unexpected status=%ld\n", status);
  }
}

void CaptureEngine::handleCompleteFrame(const platform::SampleBuffer& sample,
                                        platform::MediaTime pauseOffset) {
  ++framesComplete_;
  // Drops the reference on the previous image and takes one on this one.
  if (sample.pixelBuffer) lastCompletePixelBuffer_ = sample.pixelBuffer;

  const auto adjusted = adjustedSampleBuffer(sample, pauseOffset);
  const platform::SampleBuffer& frame = adjusted ? *adjusted : sample;
  // The first complete frame starts the file's timeline, even if it is dropped.
  if (!sessionStarted_) startSession(frame.presentationTime());

  if (!videoInput_->isReadyForMoreMediaData()) {
    ++framesDropped_;
    output::logLine(
        "[CaptureEngine] dropped complete frame — writer not ready (written=%lu dropped=%lu)\n",
        framesWritten_, framesDropped_);
    return;
  }
  if (videoInput_->appendSampleBuffer(frame)) {
    ++framesWritten_;
    noteWrittenFrame(frame.presentationTime());
    return;
  }
  if (!loggedAppendFailure_) {
    loggedAppendFailure_ = true;
    if (auto error = assetWriter_->error()) {
      output::logLine("[CaptureEngine] appendSampleBuffer failed: %s\n",
                      error->description.c_str());
    } else {
      output::logLine("[CaptureEngine] appendSampleBuffer failed (unknown error)\n");
    }
  }
}

void CaptureEngine::handleIdleFrame(const platform::SampleBuffer& sample,
                                    platform::MediaTime pauseOffset) {
  ++framesIdle_;
  if (!lastCompletePixelBuffer_ || !sessionStarted_ || !sample.timing) return;

  // The synthetic frame repeats the last image at the idle sample's own time.
  platform::SampleTiming timing = *sample.timing;
  if (!(pauseOffset == platform::MediaTime::zero())) timing = shiftedTiming(timing, pauseOffset);
  const auto synthetic = platform::SampleBuffer::fromPixelBuffer(lastCompletePixelBuffer_, timing);
  if (!synthetic) return;

  if (!videoInput_->isReadyForMoreMediaData()) {
    ++framesDropped_;
    output::logLine(
        "[CaptureEngine] dropped synthetic idle frame — writer not ready (written=%lu "
        "dropped=%lu)\n",
        framesWritten_, framesDropped_);
    return;
  }
  if (!videoInput_->appendSampleBuffer(*synthetic)) return;
  ++framesWritten_;
  ++framesSynthetic_;
  if (!loggedFirstSynthetic_) {
    loggedFirstSynthetic_ = true;
    output::logLine("[CaptureEngine] first synthetic frame written at pts=%.3f\n",
                    timing.presentationTime.seconds());
  }
  noteWrittenFrame(timing.presentationTime);
}

void CaptureEngine::startSession(platform::MediaTime time) {
  assetWriter_->startSessionAtSourceTime(time);
  sessionStarted_ = true;
  sessionWallStart_ = platform_.hostClock().seconds();
  lastWrittenPTS_ = time;
  output::logLine("Recording started\n");
}

void CaptureEngine::noteWrittenFrame(platform::MediaTime presentationTime) {
  logFrameGapIfNeeded(presentationTime);
  lastWrittenPTS_ = presentationTime;
  logPeriodicStatsIfNeeded();
}

void CaptureEngine::logFrameGapIfNeeded(platform::MediaTime presentationTime) {
  if (!lastWrittenPTS_.isValid()) return;
  const double gap = platform::subtract(presentationTime, lastWrittenPTS_).seconds();
  if (gap > 0.05) {
    output::logLine(
        "[CaptureEngine] frame gap detected: %.1f ms (expected ≤16.7 ms at 60fps) after %lu "
        "frames written\n",
        gap * 1000.0, framesWritten_);
  }
}

void CaptureEngine::logPeriodicStatsIfNeeded() {
  if (framesWritten_ % 60 != 0) return;
  const double elapsed = platform_.hostClock().seconds() - sessionWallStart_;
  const double effectiveFps = elapsed > 0 ? static_cast<double>(framesWritten_) / elapsed : 0.0;
  output::logLine(
      "[CaptureEngine] stats @%lu frames — complete=%lu idle=%lu synthetic=%lu dropped=%lu "
      "effectiveFps=%.1f (target=%ld)\n",
      framesWritten_, framesComplete_, framesIdle_, framesSynthetic_, framesDropped_, effectiveFps,
      options_.fps);
}

}  // namespace qc
