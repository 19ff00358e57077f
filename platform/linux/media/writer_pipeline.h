#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/asset_writer.h"
#include "platform/linux/media/aac_track.h"
#include "platform/linux/media/hevc_encoder.h"
#include "platform/linux/media/mp4_file.h"

namespace qc::linux_desktop {

// The state of one recording file and the work on it: samples are queued by
// the caller and encoded and muxed by run() on the writer's own thread. Audio
// has its own queue, served first and holding seconds, so it never waits
// behind slow video. All public methods are thread-safe; run() is called on
// one thread only.
class WriterPipeline {
 public:
  enum class Track { kVideo, kAudio };

  explicit WriterPipeline(std::unique_ptr<Mp4File> file);

  const std::string& path() const { return path_; }
  platform::WriterStatus status();
  std::optional<platform::Error> error();

  // Opens the encoders and writes the file's header; the video track when
  // videoSettings is given, the audio track when withAudio. False, with the
  // writer failed, when any of that fails.
  platform::Result<void> start(const platform::VideoSettings* videoSettings, bool withAudio);
  void startSession(platform::MediaTime time);
  bool isReady(Track track);
  // Queues a sample without copying its contents; false when it cannot be used.
  bool enqueue(Track track, const platform::SampleBuffer& sample);
  // Finishes the file after everything queued, then calls completion (if any)
  // on the writer's thread, or at once on the calling thread when the file is
  // already finished.
  void finish(std::function<void()> completion);
  // Finishes the file unless that is already asked for (a writer dropped
  // without finishing still leaves a playable file); a file without a single
  // sample is removed instead.
  void finishUnlessFinishing();
  // Abandons the file unless a finish is already asked for: queued samples are
  // dropped and the file is removed, then completion runs on the writer's
  // thread. False, and completion never runs, when it was too late.
  bool cancel(std::function<void()> completion);

  // The writer's thread: works through the queue until the file is finished.
  void run();

 private:
  struct Job {
    std::shared_ptr<const platform::PixelBuffer> pixels;
    std::shared_ptr<const platform::AudioPayload> audio;
    int64_t time = 0;  // in the track's time base, from the session start
  };
  struct Finish {
    std::function<void()> completion;
    bool keepEmptyFile = true;
    bool discard = false;  // the file is removed whatever it holds
  };

  // Writer thread only.
  // Opens the encoders, adds their tracks and writes the file's header.
  platform::Result<void> openTracks(const platform::VideoSettings* videoSettings, bool withAudio);
  void encode(Job job);
  void finishFile(const Finish& how);
  PacketSink sinkFor(int track, AVRational timeBase);
  // Distinct images held by queued video; mutex_ held.
  size_t queuedVideoImages() const;
  void fail(const std::string& description);

  const std::string path_;

  // Set by start(), then used by the writer's thread only.
  std::unique_ptr<Mp4File> file_;
  std::unique_ptr<HevcEncoder> video_;
  std::unique_ptr<AacTrack> audio_;
  int videoTrack_ = -1;
  int audioTrack_ = -1;

  // Writer thread only: the last video frame's time, -1 before the first.
  int64_t lastVideoTime_ = -1;

  std::mutex mutex_;
  std::condition_variable changed_;  // a job or the finish was queued
  // Guarded by mutex_:
  std::deque<Job> videoJobs_;
  std::deque<Job> audioJobs_;
  std::deque<Finish> finishes_;  // the first finishes the file, once both queues are empty
  int queuedVideo_ = 0;          // video jobs queued or being encoded
  int64_t queuedAudioSamples_ = 0;
  platform::WriterStatus status_ = platform::WriterStatus::unknown;
  std::optional<platform::Error> error_;
  std::optional<platform::MediaTime> sessionStart_;
  int64_t lastQueuedVideoTicks_ = -1;  // the last queued frame's time
  int64_t videoQueueFrames_ = 0;       // frames the video queue holds at most
  bool finishing_ = false;             // a finish is queued: no more samples
  bool finished_ = false;              // the file is finished (or abandoned) and run() returns
};

}  // namespace qc::linux_desktop
