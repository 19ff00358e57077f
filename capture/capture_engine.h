#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "capture/engine_options.h"
#include "platform/asset_writer.h"
#include "platform/capture_stream.h"
#include "platform/error.h"
#include "platform/geometry.h"
#include "platform/main_queue.h"
#include "platform/media_time.h"
#include "platform/pixel_buffer.h"
#include "platform/platform.h"
#include "platform/repeating_timer.h"
#include "platform/sample_buffer.h"
#include "platform/serial_queue.h"

namespace qc {

// The recording engine: one per recording run, always owned by a shared_ptr.
//
// Threads: the options never change; the writer fields are set by the start
// before the stream runs and afterwards touched only on the sample queue; the
// pipeline's counters and flags live on the sample queue (read them from
// elsewhere only after draining it); the pause state is published to the
// sample queue as one snapshot; the timer and the last window bounds belong to
// the main queue; the stream and the start/stop coordination sit behind a lock.
class CaptureEngine : public std::enable_shared_from_this<CaptureEngine>,
                      public platform::StreamOutput,
                      public platform::StreamDelegate {
 public:
  using StartCompletion = std::function<void(std::optional<platform::Error>)>;

  CaptureEngine(platform::Platform& platform, platform::MainQueue& mainQueue,
                EngineOptions options);

  // Starts asynchronously; the completion runs once, on any thread.
  void startWithCompletion(StartCompletion completion);
  // Main queue only. The completion runs once, on any thread, when the file is
  // finished (at once when there is nothing to finish).
  void stopWithCompletion(std::function<void()> completion);
  void stop();
  // Main queue only.
  void pause();
  void resume();
  // Main queue only. Starts the 100 ms window-bounds poll of a window capture.
  void startBoundsPoll();
  // One tick of that poll; main queue only.
  void pollWindowBounds();

  // Sample queue only.
  void didOutputSampleBuffer(platform::CaptureStream& stream, const platform::SampleBuffer& sample,
                             platform::StreamOutputType type) override;
  // Any thread.
  void didStopWithError(platform::CaptureStream& stream, const platform::Error& error) override;
  // Any thread.
  void didReportNotice(platform::CaptureStream& stream, const std::string& notice) override;

  // A copy of the sample shifted back by pauseOffset, or none when the sample
  // is to be used as delivered (no offset yet, or no timing to shift).
  static std::optional<platform::SampleBuffer> adjustedSampleBuffer(
      const platform::SampleBuffer& sample, platform::MediaTime pauseOffset);

  const EngineOptions& options() const { return options_; }
  std::shared_ptr<platform::CaptureStream> stream() const;
  const std::shared_ptr<platform::SerialQueue>& sampleQueue() const { return sampleQueue_; }
  bool isPaused() const;
  platform::MediaTime pauseOffset() const;
  platform::MediaTime pauseStart() const { return pauseStart_; }
  // Main queue.
  const platform::RepeatingTimer* boundsTimer() const { return boundsTimer_.get(); }
  platform::Rect lastWindowBounds() const { return lastWindowBounds_; }
  double lastWindowScaleFactor() const { return lastWindowScaleFactor_; }
  // Sample queue, or after draining it.
  const std::shared_ptr<platform::AssetWriter>& assetWriter() const { return assetWriter_; }
  const std::shared_ptr<platform::AssetWriterInput>& videoInput() const { return videoInput_; }
  const std::shared_ptr<platform::AssetWriterInput>& audioInput() const { return audioInput_; }
  const std::shared_ptr<const platform::PixelBuffer>& lastCompletePixelBuffer() const {
    return lastCompletePixelBuffer_;
  }
  bool sessionStarted() const { return sessionStarted_; }
  double sessionWallStart() const { return sessionWallStart_; }
  platform::MediaTime lastWrittenPTS() const { return lastWrittenPTS_; }
  uint64_t framesWritten() const { return framesWritten_; }
  uint64_t framesComplete() const { return framesComplete_; }
  uint64_t framesIdle() const { return framesIdle_; }
  uint64_t framesSynthetic() const { return framesSynthetic_; }
  uint64_t framesDropped() const { return framesDropped_; }
  bool loggedAppendFailure() const { return loggedAppendFailure_; }
  bool loggedFirstSynthetic() const { return loggedFirstSynthetic_; }
  uint64_t audioBuffersDropped() const { return audioBuffersDropped_; }

 private:
  // How far the start has come, as the stop sees it.
  enum class StartPhase {
    NotStarted,
    Querying,  // the content query is outstanding; nothing has been made
    Building,  // the writer and the stream are being made and started
    Done,      // ended, with or without a running stream
  };

  // What the sample queue reads of the pause state, always as one piece.
  struct PauseSnapshot {
    bool isPaused = false;
    platform::MediaTime pauseOffset = platform::MediaTime::zero();
  };

  // The capture target as the start resolved it.
  struct CaptureTarget {
    platform::ContentFilter filter;
    size_t width = 0;  // pixels
    size_t height = 0;
  };

  // What finalization takes from the engine.
  struct DetachedWriter {
    std::shared_ptr<platform::AssetWriter> writer;
    std::shared_ptr<platform::AssetWriterInput> videoInput;
    std::shared_ptr<platform::AssetWriterInput> audioInput;
  };

  // Start.
  void runStartSequence(const std::optional<platform::ShareableContent>& content,
                        const std::optional<platform::Error>& queryError,
                        StartCompletion completion);
  std::optional<CaptureTarget> chooseWindowTarget(const platform::ShareableContent& content,
                                                  std::optional<platform::Error>& error);
  std::optional<CaptureTarget> chooseDisplayTarget(const platform::ShareableContent& content,
                                                   std::optional<platform::Error>& error);
  std::optional<platform::Error> setUpWriter(size_t width, size_t height);
  bool enterBuildingPhase();
  // Marks the start ended and runs a stop that waited for it.
  void endStart();
  // A start that fails removes the file its writer created, so that nothing
  // blocks a new recording at the same path.
  void abandonWriter();

  // Sample pipeline.
  PauseSnapshot pauseSnapshot() const;
  // The timing moved back by the paused time; an invalid decode time stays so.
  static platform::SampleTiming shiftedTiming(platform::SampleTiming timing,
                                              platform::MediaTime pauseOffset);
  void handleAudioSample(const platform::SampleBuffer& sample, platform::MediaTime pauseOffset);
  void handleScreenSample(const platform::SampleBuffer& sample, platform::MediaTime pauseOffset);
  void handleCompleteFrame(const platform::SampleBuffer& sample, platform::MediaTime pauseOffset);
  void handleIdleFrame(const platform::SampleBuffer& sample, platform::MediaTime pauseOffset);
  void startSession(platform::MediaTime time);
  // One line on the first sample that finds the writer failed (a full disk).
  void reportWriterFailure();
  void noteWrittenFrame(platform::MediaTime presentationTime);
  void logFrameGapIfNeeded(platform::MediaTime presentationTime);
  void logPeriodicStatsIfNeeded();

  // Stop.
  void finalizeWriterWithCompletion(std::function<void()> completion);
  DetachedWriter detachWriter();

  platform::Platform& platform_;
  platform::MainQueue& mainQueue_;

  const EngineOptions options_;

  // Start/stop coordination and the running stream.
  mutable std::mutex lifecycleMutex_;
  std::shared_ptr<platform::CaptureStream> stream_;  // set once both outputs are attached
  StartPhase startPhase_ = StartPhase::NotStarted;
  bool stopRequested_ = false;
  // A stop that came while the start was building; run when the start ends.
  std::optional<std::function<void()>> deferredStop_;

  // The writer and its inputs: set by the start before the stream runs,
  // detached on the sample queue by finalization.
  std::shared_ptr<platform::AssetWriter> assetWriter_;
  std::shared_ptr<platform::AssetWriterInput> videoInput_;
  std::shared_ptr<platform::AssetWriterInput> audioInput_;

  // Pipeline state, sample queue only.
  bool sessionStarted_ = false;
  uint64_t framesWritten_ = 0;
  bool loggedAppendFailure_ = false;
  // The engine's one reference to the image of the last complete frame.
  std::shared_ptr<const platform::PixelBuffer> lastCompletePixelBuffer_;
  uint64_t framesComplete_ = 0;
  uint64_t framesIdle_ = 0;
  uint64_t framesSynthetic_ = 0;
  uint64_t framesDropped_ = 0;
  bool loggedFirstSynthetic_ = false;
  uint64_t audioBuffersDropped_ = 0;  // audio refused by a writer not ready
  bool loggedWriterFailure_ = false;
  double sessionWallStart_ = 0.0;  // host seconds
  platform::MediaTime lastWrittenPTS_ = platform::MediaTime::invalid();

  // Pause state: written on the main queue, read on the sample queue.
  mutable std::mutex pauseMutex_;
  PauseSnapshot pause_;
  platform::MediaTime pauseStart_ = platform::MediaTime::invalid();  // main queue only

  std::shared_ptr<platform::SerialQueue> sampleQueue_;

  // Window tracking, main queue (set by the start before the poll exists).
  std::unique_ptr<platform::RepeatingTimer> boundsTimer_;
  platform::Rect lastWindowBounds_;
  double lastWindowScaleFactor_ = 1.0;
};

}  // namespace qc
