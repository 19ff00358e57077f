#include "capture/sample_pipeline.h"

#include <algorithm>
#include <utility>

#include "capture/audio_cut.h"
#include "output/standard_streams.h"
#include "platform/frame_rate.h"

namespace qc {
namespace {

// Audio held for the frame that places it, back from the newest piece: well
// beyond the sound server's latency and a first frame that a busy machine
// hands over late. Counted in time, as the sound server's pieces come in any
// size (often two or three in 10 ms).
constexpr platform::MediaTime kHeldAudioSpan = platform::MediaTime::make(3, 2);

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
  heldAudio_.clear();
  return std::exchange(file_, nullptr);
}

void SamplePipeline::handleSample(const platform::MediaSample& sample, SampleKind kind,
                                  const PauseSnapshot& pause) {
  if (pause.isPaused) {
    // A pause closes the held frame's slot.
    flushHeldFrame();
    keepScreen(sample, kind);
    return;
  }
  if (!file_) return;
  if (const auto status = file_->status(); status != platform::WriterStatus::writing) {
    if (status == platform::WriterStatus::failed) reportWriterFailure();
    return;
  }
  if (pause.resumes != resumesSeen_) noteResume(pause);
  if (kind == SampleKind::screen) {
    if (isFromThePause(sample)) {
      keepScreen(sample, kind);
    } else {
      handleScreenSample(sample);
    }
  } else {
    handleAudioSample(sample);
  }
}

void SamplePipeline::noteResume(const PauseSnapshot& pause) {
  resumesSeen_ = pause.resumes;
  resumedAt_ = pause.resumedAt;
  // A frame held from before a pause the sample queue did not see.
  flushHeldFrame();
  // Sound that waited for a frame the pause then cut off has no place.
  heldAudio_.clear();
  isCutPending_ = sessionStarted_;
}

void SamplePipeline::keepScreen(const platform::MediaSample& sample, SampleKind kind) {
  if (!file_ || kind != SampleKind::screen ||
      sample.frameStatus != platform::FrameStatus::complete || !sample.image) {
    return;
  }
  lastCompleteImage_ = sample.image;
}

bool SamplePipeline::isFromThePause(const platform::MediaSample& sample) const {
  const platform::MediaTime time = sample.presentationTime();
  return time.isValid() && resumedAt_.isValid() && platform::compare(time, resumedAt_) < 0;
}

void SamplePipeline::fixPauseCut(platform::MediaTime time) {
  isCutPending_ = false;
  const int64_t late = grid_.slotOf(platform::subtract(time, pauseOffset_)) - firstOpenSlot_;
  // A frame early for the open slot is passed on to it; the cut never shrinks.
  if (late > 0) {
    pauseOffset_ = platform::add(pauseOffset_, platform::MediaTime::make(late, grid_.rate()));
  }
  for (const platform::MediaSample& piece : std::exchange(heldAudio_, {})) appendAudio(piece);
}

void SamplePipeline::handleAudioSample(const platform::MediaSample& sample) {
  // Sound of the pause's last moments can come after the resume.
  const auto resumed = audioFrom(sample, resumedAt_);
  if (!resumed) return;
  if (!sessionStarted_ || isCutPending_) {
    holdAudio(*resumed);
    return;
  }
  appendAudio(*resumed);
}

void SamplePipeline::holdAudio(const platform::MediaSample& piece) {
  // Sound without a time has no place on the timeline.
  if (!piece.presentationTime().isValid()) return;
  heldAudio_.push_back(piece);
  const platform::MediaTime oldest = platform::subtract(piece.presentationTime(), kHeldAudioSpan);
  while (platform::compare(heldAudio_.front().presentationTime(), oldest) < 0) {
    heldAudio_.pop_front();
  }
}

void SamplePipeline::appendAudio(const platform::MediaSample& delivered) {
  const auto adjusted = adjustedSample(delivered, pauseOffset_);
  // Neither sound before the first frame nor sound the pause's cut moved
  // back over what came before it has a place on the timeline.
  const auto kept = audioFrom(adjusted ? *adjusted : delivered, audioEnd_);
  if (!kept) return;
  if (file_->audio().isReady()) {
    // A piece not taken is lost uncounted; a failed writer is reported by the
    // next sample.
    if (file_->audio().append(*kept)) {
      if (const platform::MediaTime end = audioEnd(*kept); end.isValid()) audioEnd_ = end;
    }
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

void SamplePipeline::handleScreenSample(const platform::MediaSample& sample) {
  if (sample.framesDroppedBefore > 0) {
    stats_.framesDropped += sample.framesDroppedBefore;
    output::log(output::LogSource::captureEngine,
                "dropped %lu frames — sample queue full (written=%lu dropped=%lu)\n",
                sample.framesDroppedBefore, stats_.framesWritten, stats_.framesDropped);
  }
  const platform::FrameStatus status = sample.frameStatus;
  if (status == platform::FrameStatus::complete) {
    handleCompleteFrame(sample);
  } else if (status == platform::FrameStatus::idle) {
    handleIdleFrame(sample);
  } else {
    output::log(output::LogSource::captureEngine, "skipping frame with unexpected status=%ld\n",
                static_cast<long>(status));
  }
}

void SamplePipeline::handleCompleteFrame(const platform::MediaSample& sample) {
  ++stats_.framesComplete;
  // Drops the reference on the previous image and takes one on this one.
  if (sample.image) lastCompleteImage_ = sample.image;
  // A frame without a time has no place on the grid.
  if (!sample.presentationTime().isValid()) return;
  if (isCutPending_) fixPauseCut(sample.presentationTime());

  const auto adjusted = adjustedSample(sample, pauseOffset_);
  const platform::MediaSample& frame = adjusted ? *adjusted : sample;
  // The first complete frame starts the file's timeline, even if it is dropped.
  if (!sessionStarted_) startSession(frame.presentationTime());

  // A slot already closed (by an idle tick, or by the frame before a pause)
  // passes the frame on to the next open one.
  int64_t slot = std::max(grid_.slotOf(frame.presentationTime()), firstOpenSlot_);
  if (heldFrame_ && slot > heldFrame_->slot) flushHeldFrame();
  // The newer frame takes the held one's place, also when its time went back.
  if (heldFrame_) slot = heldFrame_->slot;
  heldFrame_ = HeldFrame{frame.copyWithTiming(slotTiming(*frame.timing, slot)), slot};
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
    countWriterDrop("complete frame");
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

void SamplePipeline::handleIdleFrame(const platform::MediaSample& sample) {
  ++stats_.framesIdle;
  if (!sessionStarted_) return;
  // Nothing newer is coming for the held frame's slot.
  flushHeldFrame();
  if (!lastCompleteImage_ || !sample.presentationTime().isValid()) return;
  if (isCutPending_) fixPauseCut(sample.presentationTime());

  // The synthetic frame repeats the last image in the idle tick's slot,
  // unless that slot has its frame.
  const int64_t slot = grid_.slotOf(platform::subtract(sample.presentationTime(), pauseOffset_));
  if (slot < firstOpenSlot_) return;
  firstOpenSlot_ = slot + 1;
  const platform::SampleTiming timing = slotTiming(*sample.timing, slot);
  const auto synthetic = platform::MediaSample::fromImage(lastCompleteImage_, timing);
  if (!synthetic) return;

  if (!file_->video().isReady()) {
    countWriterDrop("synthetic idle frame");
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
  audioEnd_ = time;
  for (const platform::MediaSample& piece : std::exchange(heldAudio_, {})) appendAudio(piece);
}

void SamplePipeline::countWriterDrop(const char* frameKind) {
  ++stats_.framesDropped;
  output::log(output::LogSource::captureEngine,
              "dropped %s — writer not ready (written=%lu dropped=%lu)\n", frameKind,
              stats_.framesWritten, stats_.framesDropped);
  if (loggedOverload_) return;
  loggedOverload_ = true;
  output::log(output::LogSource::captureEngine,
              "warning: the encoder cannot keep up at %d fps; frames are being dropped (try a "
              "lower --fps)\n",
              grid_.rate());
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
