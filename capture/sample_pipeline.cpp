#include "capture/sample_pipeline.h"

#include <algorithm>
#include <utility>

#include "capture/audio_cut.h"
#include "output/standard_streams.h"
#include "platform/frame_rate.h"

namespace qc {
namespace {

// Pieces of audio (10 ms each from the desktop's source) kept for the first
// frame: a second and more, well beyond the sound server's latency.
constexpr size_t kEarlyAudioPieces = 150;

}  // namespace

SamplePipeline::SamplePipeline(platform::HostClock& hostClock, int64_t fps)
    : hostClock_(hostClock), fps_(fps), grid_(platform::recordedFrameRate(fps)) {}

void SamplePipeline::attachWriter(std::shared_ptr<platform::MediaWriter> file) {
  file_ = std::move(file);
  sessionStarted_ = false;
  grid_ = FrameGrid(grid_.rate());
  heldFrame_.reset();
  firstOpenSlot_ = 0;
  stats_.framesWritten = 0;
  loggedAppendFailure_ = false;
}

std::shared_ptr<platform::MediaWriter> SamplePipeline::detachWriter() {
  flushHeldFrame();
  lastCompleteImage_ = nullptr;
  earlyAudio_.clear();
  return std::exchange(file_, nullptr);
}

void SamplePipeline::handleSample(const platform::MediaSample& sample, SampleKind kind,
                                  const PauseSnapshot& pause) {
  if (pause.isPaused) {
    // A pause closes the held frame's slot.
    flushHeldFrame();
    return;
  }
  if (!file_) return;
  if (const auto status = file_->status(); status != platform::WriterStatus::writing) {
    if (status == platform::WriterStatus::failed) reportWriterFailure();
    return;
  }
  // A frame held from before a pause the sample queue did not see.
  if (heldFrame_ && !(heldFrame_->pauseOffset == pause.pauseOffset)) flushHeldFrame();
  if (kind == SampleKind::screen) {
    handleScreenSample(sample, pause.pauseOffset);
  } else {
    handleAudioSample(sample, pause.pauseOffset);
  }
}

void SamplePipeline::handleAudioSample(const platform::MediaSample& sample,
                                       platform::MediaTime pauseOffset) {
  const auto adjusted = adjustedSample(sample, pauseOffset);
  const platform::MediaSample& piece = adjusted ? *adjusted : sample;
  if (!sessionStarted_) {
    earlyAudio_.push_back(piece);
    if (earlyAudio_.size() > kEarlyAudioPieces) earlyAudio_.pop_front();
    return;
  }
  appendAudio(piece);
}

void SamplePipeline::appendAudio(const platform::MediaSample& piece) {
  // Audio before the first complete frame has no place on the file's timeline.
  const auto kept = audioFrom(piece, sessionStart_);
  if (!kept) return;
  if (file_->audio().isReady()) {
    // A piece not taken is lost uncounted; a failed writer is reported by the
    // next sample.
    static_cast<void>(file_->audio().append(*kept));
    return;
  }
  ++stats_.audioBuffersDropped;
  output::log(output::LogSource::captureEngine,
              "dropped audio buffer — writer not ready (dropped=%lu)\n",
              stats_.audioBuffersDropped);
}

void SamplePipeline::reportWriterFailure() {
  // Once: the writer takes no more samples, and the stop reports the outcome.
  if (loggedWriterFailure_) return;
  loggedWriterFailure_ = true;
  if (auto error = file_->error()) {
    output::log(output::LogSource::captureEngine, "writer failed: %s\n",
                error->description.c_str());
  } else {
    output::log(output::LogSource::captureEngine, "writer failed (unknown error)\n");
  }
}

void SamplePipeline::handleScreenSample(const platform::MediaSample& sample,
                                        platform::MediaTime pauseOffset) {
  if (sample.framesDroppedBefore > 0) {
    stats_.framesDropped += sample.framesDroppedBefore;
    output::log(output::LogSource::captureEngine,
                "dropped %lu frames — sample queue full (written=%lu dropped=%lu)\n",
                sample.framesDroppedBefore, stats_.framesWritten, stats_.framesDropped);
  }
  const platform::FrameStatus status = sample.frameStatus;
  if (status == platform::FrameStatus::complete) {
    handleCompleteFrame(sample, pauseOffset);
  } else if (status == platform::FrameStatus::idle) {
    handleIdleFrame(sample, pauseOffset);
  } else {
    output::log(output::LogSource::captureEngine, "skipping frame with unexpected status=%ld\n",
                static_cast<long>(status));
  }
}

void SamplePipeline::handleCompleteFrame(const platform::MediaSample& sample,
                                         platform::MediaTime pauseOffset) {
  ++stats_.framesComplete;
  // Drops the reference on the previous image and takes one on this one.
  if (sample.image) lastCompleteImage_ = sample.image;
  // A frame without a time has no place on the grid.
  if (!sample.presentationTime().isValid()) return;

  const auto adjusted = adjustedSample(sample, pauseOffset);
  const platform::MediaSample& frame = adjusted ? *adjusted : sample;
  // The first complete frame starts the file's timeline, even if it is dropped.
  if (!sessionStarted_) startSession(frame.presentationTime());

  // A slot already closed (by an idle tick, or by a pause whose last frame
  // took the slot nearest to the first frame after it) passes the frame on
  // to the next open one.
  int64_t slot = std::max(grid_.slotOf(frame.presentationTime()), firstOpenSlot_);
  if (heldFrame_ && slot > heldFrame_->slot) flushHeldFrame();
  // The newer frame takes the held one's place, also when its time went back.
  if (heldFrame_) slot = heldFrame_->slot;
  heldFrame_ = HeldFrame{frame.copyWithTiming(slotTiming(*frame.timing, slot)), slot, pauseOffset};
}

void SamplePipeline::flushHeldFrame() {
  if (!heldFrame_) return;
  const HeldFrame held = std::move(*heldFrame_);
  heldFrame_.reset();
  firstOpenSlot_ = held.slot + 1;
  if (!file_ || file_->status() != platform::WriterStatus::writing) return;
  appendCompleteFrame(held.frame);
}

void SamplePipeline::appendCompleteFrame(const platform::MediaSample& frame) {
  if (!file_->video().isReady()) {
    ++stats_.framesDropped;
    output::log(output::LogSource::captureEngine,
                "dropped complete frame — writer not ready (written=%lu dropped=%lu)\n",
                stats_.framesWritten, stats_.framesDropped);
    return;
  }
  if (file_->video().append(frame)) {
    ++stats_.framesWritten;
    noteWrittenFrame(frame.presentationTime());
    return;
  }
  if (!loggedAppendFailure_) {
    loggedAppendFailure_ = true;
    if (auto error = file_->error()) {
      output::log(output::LogSource::captureEngine, "appendSampleBuffer failed: %s\n",
                  error->description.c_str());
    } else {
      output::log(output::LogSource::captureEngine, "appendSampleBuffer failed (unknown error)\n");
    }
  }
}

platform::SampleTiming SamplePipeline::slotTiming(const platform::SampleTiming& delivered,
                                                  int64_t slot) const {
  platform::SampleTiming timing;
  timing.duration = grid_.interval();
  timing.presentationTime = grid_.timeOf(slot);
  if (delivered.decodeTime.isValid()) timing.decodeTime = timing.presentationTime;
  return timing;
}

void SamplePipeline::handleIdleFrame(const platform::MediaSample& sample,
                                     platform::MediaTime pauseOffset) {
  ++stats_.framesIdle;
  if (!sessionStarted_) return;
  // Nothing newer is coming for the held frame's slot.
  flushHeldFrame();
  if (!lastCompleteImage_ || !sample.presentationTime().isValid()) return;

  // The synthetic frame repeats the last image in the idle tick's slot,
  // unless that slot has its frame.
  const int64_t slot = grid_.slotOf(platform::subtract(sample.presentationTime(), pauseOffset));
  if (slot < firstOpenSlot_) return;
  firstOpenSlot_ = slot + 1;
  const platform::SampleTiming timing = slotTiming(*sample.timing, slot);
  const auto synthetic = platform::MediaSample::fromImage(lastCompleteImage_, timing);
  if (!synthetic) return;

  if (!file_->video().isReady()) {
    ++stats_.framesDropped;
    output::log(output::LogSource::captureEngine,
                "dropped synthetic idle frame — writer not ready (written=%lu "
                "dropped=%lu)\n",
                stats_.framesWritten, stats_.framesDropped);
    return;
  }
  if (!file_->video().append(*synthetic)) return;
  ++stats_.framesWritten;
  ++stats_.framesSynthetic;
  if (!loggedFirstSynthetic_) {
    loggedFirstSynthetic_ = true;
    output::log(output::LogSource::captureEngine, "first synthetic frame written at pts=%.3f\n",
                timing.presentationTime.seconds());
  }
  noteWrittenFrame(timing.presentationTime);
}

void SamplePipeline::startSession(platform::MediaTime time) {
  file_->startSession(time);
  sessionStarted_ = true;
  grid_.start(time);
  stats_.sessionWallStart = hostClock_.seconds();
  lastWrittenPTS_ = time;
  output::logLine("Recording started\n");
  sessionStart_ = time;
  for (const platform::MediaSample& piece : std::exchange(earlyAudio_, {})) appendAudio(piece);
}

void SamplePipeline::noteWrittenFrame(platform::MediaTime presentationTime) {
  logFrameGapIfNeeded(presentationTime);
  lastWrittenPTS_ = presentationTime;
  logPeriodicStatsIfNeeded();
}

void SamplePipeline::logFrameGapIfNeeded(platform::MediaTime presentationTime) {
  if (!lastWrittenPTS_.isValid()) return;
  const double gap = platform::subtract(presentationTime, lastWrittenPTS_).seconds();
  if (gap > 0.05) {
    output::log(output::LogSource::captureEngine,
                "frame gap detected: %.1f ms (expected ≤16.7 ms at 60fps) after %lu "
                "frames written\n",
                gap * 1000.0, stats_.framesWritten);
  }
}

void SamplePipeline::logPeriodicStatsIfNeeded() {
  if (stats_.framesWritten % 60 != 0) return;
  const double elapsed = hostClock_.seconds() - stats_.sessionWallStart;
  const double effectiveFps =
      elapsed > 0 ? static_cast<double>(stats_.framesWritten) / elapsed : 0.0;
  output::log(output::LogSource::captureEngine,
              "stats @%lu frames — complete=%lu idle=%lu synthetic=%lu dropped=%lu "
              "effectiveFps=%.1f (target=%ld)\n",
              stats_.framesWritten, stats_.framesComplete, stats_.framesIdle,
              stats_.framesSynthetic, stats_.framesDropped, effectiveFps, fps_);
}

}  // namespace qc
