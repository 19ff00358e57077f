#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "capture/bounds_poll.h"
#include "capture/engine_options.h"
#include "capture/pause_clock.h"
#include "capture/pipeline_stats.h"
#include "capture/sample_pipeline.h"
#include "capture/window_bounds.h"
#include "platform/audio_source.h"
#include "platform/capture_stream.h"
#include "platform/error.h"
#include "platform/main_queue.h"
#include "platform/platform.h"
#include "platform/serial_queue.h"

namespace qc {

// The recording engine: one per recording run, always owned by a shared_ptr.
// It wires its parts together and orders the start against the stop:
//   StartSequence   the content query's thread  target, writer, stream (start_sequence.h)
//   AudioFeed       the audio source's thread   audio onto the sample queue (audio_feed.h)
//   SamplePipeline  the sample queue            every delivered sample (sample_pipeline.h)
//   PauseClock      main queue; read anywhere   pause and resume (pause_clock.h)
//   BoundsPoll      the main queue              a window's bounds records (bounds_poll.h)
//   finishWriter    the stream's stop callback  summary and the file's end (file_writer.h)
class CaptureEngine : public std::enable_shared_from_this<CaptureEngine>,
                      public platform::StreamOutput,
                      public platform::StreamDelegate {
 public:
  using StartCompletion = std::function<void(std::optional<platform::Error>)>;

  // Makes the sample queue and nothing else.
  CaptureEngine(platform::Platform& platform, platform::MainQueue& mainQueue,
                EngineOptions options);

  // Once. The completion runs once, on any thread.
  void startWithCompletion(StartCompletion completion);
  // Main queue. The completion runs once, on any thread, when the file is
  // finished (at once, on this thread, when there is nothing to finish).
  void stopWithCompletion(std::function<void()> completion);
  void stop();
  // Main queue.
  void pause();
  void resume();

  // The sample queue.
  void receiveScreenSample(platform::CaptureStream& stream,
                           const platform::MediaSample& sample) override;
  // Any thread.
  void streamFailed(platform::CaptureStream& stream, const platform::Error& error) override;
  void streamNotice(platform::CaptureStream& stream, const std::string& notice) override;

 private:
  // How far the start has come, as the stop sees it.
  enum class StartPhase {
    notStarted,
    querying,  // the content query is outstanding; nothing has been made
    building,  // the writer and the stream are being made and started
    done,      // ended, with or without a running stream
  };

  // The content query's thread.
  void runStartSequence(const platform::Result<platform::RecordableContent>& content,
                        StartCompletion completion);
  bool enterBuildingPhase();
  // Marks the start ended and runs a stop that waited for it.
  void endStart();
  // A stream that fails to start: the writer is taken back and its file
  // removed, so that nothing blocks a new recording at the same path.
  void abandonWriter();
  // Starts the system audio beside the screen stream, straight into the sample
  // queue; without it the file's audio track is silent.
  void startAudio();
  // Main queue: starts the window's poll, unless a stop came first.
  void startBoundsPoll(WindowPlacement reported);
  // Detaches the writer on the sample queue and finishes the file.
  void finalizeWriterWithCompletion(std::function<void()> completion);

  platform::Platform& platform_;
  platform::MainQueue& mainQueue_;
  const EngineOptions options_;

  PauseClock pauseClock_;
  const std::shared_ptr<platform::SerialQueue> sampleQueue_;  // "ql.capture.sample"
  SamplePipeline pipeline_;                                   // the sample queue only
  std::unique_ptr<BoundsPoll> boundsPoll_;                    // the main queue only

  // The start against the stop; every field guarded by lifecycleMutex_.
  std::mutex lifecycleMutex_;
  std::shared_ptr<platform::CaptureStream> stream_;  // set once its output is attached
  std::unique_ptr<platform::AudioSource> audio_;     // from the stream's start to the stop
  StartPhase startPhase_ = StartPhase::notStarted;
  bool stopRequested_ = false;
  // A stop that came while the start was building; run when the start ends.
  std::optional<std::function<void()>> deferredStop_;
};

}  // namespace qc
