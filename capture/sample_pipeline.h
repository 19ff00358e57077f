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
// A pause cuts whole frame intervals: the first frame after a resume takes
// the slot after the last one before the pause, and the sound of the resumed
// span is moved back by that same cut, held until that frame fixes it. What
// was captured before the resume belongs to the pause and is left out, but
// for the last image taken in it, which an idle tick after the resume
// repeats. No sound goes over sound already written.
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
  // A resume the sample queue sees for the first time.
  void noteResume(const PauseSnapshot& pause);
  // Keeps the image of a complete frame taken in a pause, written nowhere: a
  // still screen after the resume shows what the pause left on it.
  void keepScreen(const platform::MediaSample& sample, SampleKind kind);
  // Whether the sample was captured before the last resume, in the pause.
  bool isFromThePause(const platform::MediaSample& sample) const;
  // Moves the cut on by whole intervals, so that a frame delivered at time
  // takes the first open slot, and places the sound held for it.
  void fixPauseCut(platform::MediaTime time);
  void handleAudioSample(const platform::MediaSample& sample);
  // Keeps a piece for the frame that places it, the last kHeldAudioSpan of them.
  void holdAudio(const platform::MediaSample& piece);
  // Places the delivered piece on the file's timeline: what of it lies after
  // the sound already written, moved back by the cut.
  void appendAudio(const platform::MediaSample& delivered);
  void handleScreenSample(const platform::MediaSample& sample);
  void handleCompleteFrame(const platform::MediaSample& sample);
  void handleIdleFrame(const platform::MediaSample& sample);
  // Appends the held frame, if any, and closes its slot.
  void flushHeldFrame();
  void appendCompleteFrame(const platform::MediaSample& frame);
  // A frame the video track was not ready for: its line, and once per
  // recording what the user can do about it.
  void countWriterDrop(const char* frameKind);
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
  };
  std::optional<HeldFrame> heldFrame_;
  int64_t firstOpenSlot_ = 0;  // slots before it have their frame, or stay empty
  bool sessionStarted_ = false;
  bool loggedAppendFailure_ = false;                                     // once per attached writer
  bool loggedFirstSynthetic_ = false;                                    // once per pipeline
  bool loggedWriterFailure_ = false;                                     // once per pipeline
  bool loggedOverload_ = false;                                          // once per pipeline
  platform::MediaTime lastWrittenPTS_ = platform::MediaTime::invalid();  // for the gap line
  // Where the sound written so far ends on the file's timeline; the session's
  // start before any.
  platform::MediaTime audioEnd_ = platform::MediaTime::invalid();

  // The time cut out for the pauses, in whole frame intervals.
  platform::MediaTime pauseOffset_ = platform::MediaTime::zero();
  uint64_t resumesSeen_ = 0;
  platform::MediaTime resumedAt_ = platform::MediaTime::invalid();  // of the last resume seen
  bool isCutPending_ = false;  // a resume's cut waits for the first frame after it
  // Audio as delivered, waiting for the frame that places it: the first
  // frame of the session, whose sound may come before it, or the first after
  // a resume.
  std::deque<platform::MediaSample> heldAudio_;
  // The one reference the engine keeps on the last complete image, the source
  // of synthetic frames.
  std::shared_ptr<const platform::FrameImage> lastCompleteImage_;
  PipelineStats stats_;
};

}  // namespace qc
