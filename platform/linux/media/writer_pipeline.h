#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/linux/media/audio_track_encoder.h"
#include "platform/linux/media/codec_services.h"
#include "platform/linux/media/mp4_file.h"
#include "platform/linux/media/video_encoder.h"
#include "platform/media_writer.h"

namespace qc::linux_desktop {

// The state of one recording file and the work on it: samples are queued by
// the caller and encoded and muxed by run() on the writer's own thread. Audio
// has its own queue, served first and holding seconds, so it never waits
// behind slow video. All public methods are thread-safe; run() is called on
// one thread only.
//
// The audio encoder opens once the codec services have loaded, which the
// first frame's session start asks for: until then audio waits in its queue,
// video is encoded, and the file's first fragment waits for the audio track.
class WriterPipeline {
 public:
  enum class Track { kVideo, kAudio };

  WriterPipeline(std::unique_ptr<Mp4File> file, std::shared_ptr<CodecServicesAccess> codecs);

  const std::string& path() const { return path_; }
  platform::WriterStatus status();
  std::optional<platform::Error> error();

  // Opens the video encoder and adds both tracks. Fails, with the writer
  // failed, when the video encoder does not open.
  platform::Result<void> start(const platform::VideoSettings& videoSettings);
  void startSession(platform::MediaTime time);
  bool isReady(Track track);
  // Queues a sample without copying its contents; false when it cannot be used.
  bool enqueue(Track track, const platform::MediaSample& sample);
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
    std::shared_ptr<const platform::FrameImage> pixels;
    std::shared_ptr<const platform::AudioPayload> audio;
    int64_t time = 0;  // in the track's time base, from the session start
  };
  struct Finish {
    std::function<void()> completion;
    bool keepEmptyFile = true;
    bool discard = false;  // the file is removed whatever it holds
  };

  // Writer thread only.
  // Opens the video encoder and adds the tracks.
  platform::Result<void> openTracks(const platform::VideoSettings& videoSettings);
  // Whether the audio encoder is still to open, and whether to wait for it
  // (a finish does, as its audio is written; a discard or a failed writer
  // needs it no more).
  std::optional<bool> audioToOpen();
  // Opens the audio encoder once the codec services are there (waiting for
  // them when told to); the writer fails when they or it cannot be had.
  void openAudio(bool wait);
  void encode(Job job);
  void finishFile(const Finish& how);
  PacketSink sinkFor(int track);
  // Distinct images held by queued video; mutex_ held.
  size_t queuedVideoImages() const;
  // Frames the video queue holds at most now: more in the session's first
  // seconds; mutex_ held.
  int64_t videoQueueLimit() const;
  void fail(const std::string& description);

  const std::string path_;

  // Set by start(), then used by the writer's thread only.
  std::unique_ptr<Mp4File> file_;
  const std::shared_ptr<CodecServicesAccess> codecs_;
  std::unique_ptr<VideoEncoder> video_;
  std::unique_ptr<AudioTrackEncoder> audio_;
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
  std::optional<platform::WriterStatus> status_;  // none before the start
  std::optional<platform::Error> error_;
  std::optional<platform::MediaTime> sessionStart_;
  int64_t lastQueuedVideoTicks_ = -1;  // the last queued frame's time
  int64_t videoQueueFrames_ = 0;       // frames the video queue holds at most
  int64_t startQueueFrames_ = 0;       // the same in the session's first seconds
  bool audioPending_ = false;          // the audio track waits for its encoder
  bool finishing_ = false;             // a finish is queued: no more samples
  bool finished_ = false;              // the file is finished (or abandoned) and run() returns
};

}  // namespace qc::linux_desktop
