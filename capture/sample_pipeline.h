#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "capture/file_writer.h"
#include "capture/frame_grid.h"
#include "capture/pause_clock.h"
#include "capture/pipeline_stats.h"
#include "platform/clock.h"
#include "platform/frame_image.h"
#include "platform/media_sample.h"
#include "platform/media_time.h"

namespace qc {

// Where a sample comes from: the screen stream or the audio source.
enum class SampleKind { screen, audio };

// The road of every delivered sample into the file: which samples are used,
// the start of the file's timeline, the frame grid every video frame is
// placed on, synthetic frames for idle periods, the counters and the
// diagnostics on standard error.
//
// Video frames are written at whole frame intervals from the first one. Of
// the complete frames that fall into one slot of that grid the newest is
// written: a frame is held until its slot closes, that is until a sample of
// a later slot, an idle tick, a pause or the stop comes. An idle tick in a
// slot without a frame repeats the last image there.
//
// Thread: the sample queue only. Every method runs there, and so every field
// is touched there alone.
class SamplePipeline {
 public:
  SamplePipeline(platform::HostClock& hostClock, int64_t fps);

  // A started writer to append to: a new session, with framesWritten at zero.
  void attachWriter(std::shared_ptr<platform::MediaWriter> file);
  // Writes the frame held for its slot, then takes the writer away and drops
  // the kept image; later samples are ignored.
  std::shared_ptr<platform::MediaWriter> detachWriter();
  // One delivered sample, with the pause state at the time it is handled.
  void handleSample(const platform::MediaSample& sample, SampleKind kind,
                    const PauseSnapshot& pause);
  PipelineStats stats() const { return stats_; }

 private:
  void handleAudioSample(const platform::MediaSample& sample, platform::MediaTime pauseOffset);
  // Keeps a piece that came before the first frame, for the frame's moment.
  void keepEarlyAudio(const platform::MediaSample& piece);
  // Appends what of the piece lies on the session's timeline.
  void appendAudio(const platform::MediaSample& piece);
  void handleScreenSample(const platform::MediaSample& sample, platform::MediaTime pauseOffset);
  void handleCompleteFrame(const platform::MediaSample& sample, platform::MediaTime pauseOffset);
  void handleIdleFrame(const platform::MediaSample& sample, platform::MediaTime pauseOffset);
  // Appends the held frame, if any, and closes its slot.
  void flushHeldFrame();
  void appendCompleteFrame(const platform::MediaSample& frame);
  // The delivered timing moved to the slot's place on the grid.
  platform::SampleTiming slotTiming(const platform::SampleTiming& delivered, int64_t slot) const;
  // One line on the first sample that finds the writer failed (a full disk).
  void reportWriterFailure();
  void startSession(platform::MediaTime time);
  void noteWrittenFrame(platform::MediaTime presentationTime);
  void logFrameGapIfNeeded(platform::MediaTime presentationTime);
  void logPeriodicStatsIfNeeded();

  platform::HostClock& hostClock_;
  const int64_t fps_;  // the target, only printed

  std::shared_ptr<platform::MediaWriter> file_;  // none before the start and after finalization
  FrameGrid grid_;                               // started at the session's start
  // The newest complete frame of the slot that is still open.
  struct HeldFrame {
    platform::MediaSample frame;  // timed at its slot
    int64_t slot = 0;
    platform::MediaTime pauseOffset;  // the offset it was placed with
  };
  std::optional<HeldFrame> heldFrame_;
  int64_t firstOpenSlot_ = 0;  // slots before it have their frame, or stay empty
  bool sessionStarted_ = false;
  bool loggedAppendFailure_ = false;                                     // once per attached writer
  bool loggedFirstSynthetic_ = false;                                    // once per pipeline
  bool loggedWriterFailure_ = false;                                     // once per pipeline
  platform::MediaTime lastWrittenPTS_ = platform::MediaTime::invalid();  // for the gap line
  platform::MediaTime sessionStart_ = platform::MediaTime::invalid();
  // Audio handled before the session starts, already shifted by the pause
  // offset: sound of the first frame's moment may come before the frame. The
  // last 1.5 s of it.
  std::deque<platform::MediaSample> earlyAudio_;
  // The one reference the engine keeps on the last complete image, the source
  // of synthetic frames.
  std::shared_ptr<const platform::FrameImage> lastCompleteImage_;
  PipelineStats stats_;
};

}  // namespace qc
