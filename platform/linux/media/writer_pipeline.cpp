#include "platform/linux/media/writer_pipeline.h"

#include "platform/linux/media/hevc_configuration.h"
#include "platform/linux/media/x265_encoder.h"

#include <algorithm>
#include <chrono>

extern "C" {
#include <libavutil/mathematics.h>
}

namespace qc::linux_desktop {
namespace {

constexpr const char* kErrorDomain = "FFmpegAssetWriter";
constexpr long kWriteFailed = -1;

// Distinct images in the video queue, the one being encoded included: the
// encoder never waits for the next, and a stall of a few frames is ridden
// out. More would only hold images (8 MiB each at 1080p), as a writer that
// stays behind drops frames anyway.
constexpr size_t kVideoQueueImages = 3;
// How much video the queue holds, in seconds of frames. A repeated image costs
// no memory, so a still screen rides out the key frames and refining frames
// that take the encoder several frame times; more would add to what a killed
// recording loses.
constexpr int64_t kVideoQueueMilliseconds = 800;
// The same for frames of the session's first seconds. The encoder's start
// costs once what seconds of frames cost later: a still 1080p screen's first
// key frame and the refining frames after it take about a second of a core
// (a frame later takes 30 ms), and its first pages and the codec library's
// load come on top. Beside two busy programs on two cores that debt is paid
// off only over seconds, so the queue holds the start's frames that long.
constexpr int64_t kStartQueueMilliseconds = 3000;
// Audio is served before video; this much waits out the longest stall of
// the writer's thread without losing sound.
constexpr int64_t kAudioQueueCapacity = 5 * AudioTrackEncoder::kSampleRate;
// Without sound the audio track follows the video this far behind (s) with
// silence, leaving room for audio that arrives late (the sound server's
// latency) while keeping the file's tracks interleaved.
constexpr int64_t kAudioLagAllowance = AudioTrackEncoder::kSampleRate;
// How often the writer looks whether the codec services have loaded.
constexpr std::chrono::milliseconds kCodecLookInterval{5};

// Hardware when the machine may have it (the codec services are loaded for
// it), else libx265 straight.
platform::Result<std::unique_ptr<VideoEncoder>> openVideoEncoder(
    const platform::VideoSettings& settings, CodecServicesAccess& codecs) {
  if (hardwareEncoderMayExist()) {
    if (auto services = codecs.wait()) {
      if (auto hardware = (*services)->openHardwareHevcEncoder(settings)) {
        return std::move(*hardware);
      }
    }
  }
  auto software = X265Encoder::open(settings);
  if (!software) return software.error();
  return std::unique_ptr<VideoEncoder>(std::move(*software));
}

// A time span in units of 1/rate s, rounded to the nearest.
int64_t ticks(platform::MediaTime span, int rate) {
  return av_rescale_rnd(span.value, rate, span.timescale, AV_ROUND_NEAR_INF);
}

bool usableImage(const platform::FrameImage* image) {
  return image && image->width > 0 && image->height > 0 && image->bytesPerRow >= image->width * 4 &&
         image->bytes.size() >= static_cast<size_t>(image->bytesPerRow) * image->height;
}

bool usableAudio(const platform::AudioPayload* audio) {
  return audio && audio->channels == 2 && audio->sampleRate == AudioTrackEncoder::kSampleRate &&
         audio->frameCount() > 0;
}

}  // namespace

WriterPipeline::WriterPipeline(std::unique_ptr<Mp4File> file,
                               std::shared_ptr<CodecServicesAccess> codecs)
    : path_(file->path()), file_(std::move(file)), codecs_(std::move(codecs)) {}

platform::WriterStatus WriterPipeline::status() {
  std::lock_guard lock(mutex_);
  // Only a start that failed leaves a writer someone sees unstarted.
  return status_.value_or(platform::WriterStatus::failed);
}

std::optional<platform::Error> WriterPipeline::error() {
  std::lock_guard lock(mutex_);
  return error_;
}

platform::Result<void> WriterPipeline::start(const platform::VideoSettings& videoSettings) {
  {
    std::lock_guard lock(mutex_);
    if (status_ || finishing_) {
      return platform::Error{kErrorDomain, kWriteFailed,
                             "The writer of " + path_ + " started before"};
    }
  }
  if (auto opened = openTracks(videoSettings); !opened) {
    fail("Cannot start writing " + path_ + ": " + opened.error().description);
    return *error();
  }
  std::lock_guard lock(mutex_);
  const auto framesIn = [&](int64_t milliseconds) {
    return std::max<int64_t>(kVideoQueueImages, milliseconds * VideoEncoder::kTicksPerSecond /
                                                    1000 / video_->frameDuration());
  };
  videoQueueFrames_ = framesIn(kVideoQueueMilliseconds);
  startQueueFrames_ = framesIn(kStartQueueMilliseconds);
  status_ = platform::WriterStatus::writing;
  audioPending_ = true;
  return {};
}

platform::Result<void> WriterPipeline::openTracks(const platform::VideoSettings& videoSettings) {
  auto video = openVideoEncoder(videoSettings, *codecs_);
  if (!video) return video.error();
  video_ = std::move(*video);
  auto format = videoTrackFormat(*video_);
  if (!format) return format.error();
  videoTrack_ = file_->addTrack(std::move(*format));
  audioTrack_ = file_->addTrack(std::nullopt);
  return {};
}

std::optional<bool> WriterPipeline::audioToOpen() {
  std::lock_guard lock(mutex_);
  if (!audioPending_) return std::nullopt;
  const bool finishing = !finishes_.empty() && videoJobs_.empty();
  if (status_ != platform::WriterStatus::writing || (finishing && finishes_.front().discard)) {
    audioPending_ = false;  // nothing more is written
    return std::nullopt;
  }
  return finishing;
}

void WriterPipeline::openAudio(bool wait) {
  std::optional<platform::Result<CodecServices*>> services =
      wait ? codecs_->wait() : codecs_->poll();
  if (!services) return;
  platform::Result<std::unique_ptr<AudioTrackEncoder>> audio =
      *services ? (**services)->openAacEncoder() : services->error();
  if (audio) {
    audio_ = std::move(*audio);
    file_->describeTrack(audioTrack_, audio_->trackFormat());
  }
  {
    std::lock_guard lock(mutex_);
    audioPending_ = false;
  }
  if (!audio) fail("Cannot start writing " + path_ + ": " + audio.error().description);
}

void WriterPipeline::startSession(platform::MediaTime time) {
  std::lock_guard lock(mutex_);
  if (!sessionStart_ && time.isValid()) sessionStart_ = time;
  // Loading the codec library keeps any thread of the process from starting
  // meanwhile, so it waits until the recording runs.
  if (audioPending_) codecs_->request();
}

size_t WriterPipeline::queuedVideoImages() const {
  // The image being encoded counts as one of its own.
  size_t images = static_cast<size_t>(queuedVideo_) - videoJobs_.size();
  for (size_t i = 0; i < videoJobs_.size(); ++i) {
    if (i == 0 || videoJobs_[i].pixels != videoJobs_[i - 1].pixels) ++images;
  }
  return images;
}

int64_t WriterPipeline::videoQueueLimit() const {
  return lastQueuedVideoTicks_ < kStartQueueMilliseconds * VideoEncoder::kTicksPerSecond / 1000
             ? startQueueFrames_
             : videoQueueFrames_;
}

bool WriterPipeline::isReady(Track track) {
  std::lock_guard lock(mutex_);
  const bool room = track == Track::kVideo ? queuedVideo_ < videoQueueLimit() &&
                                                 queuedVideoImages() < kVideoQueueImages
                                           : queuedAudioSamples_ < kAudioQueueCapacity;
  return status_ == platform::WriterStatus::writing && !finishing_ && room;
}

bool WriterPipeline::enqueue(Track track, const platform::MediaSample& sample) {
  const platform::MediaTime time = sample.presentationTime();
  std::lock_guard lock(mutex_);
  if (status_ != platform::WriterStatus::writing || finishing_ || !sessionStart_ ||
      !time.isValid()) {
    return false;
  }
  Job job;
  const platform::MediaTime sinceStart = platform::subtract(time, *sessionStart_);
  if (track == Track::kVideo) {
    // Frames go forward in time, from the session start on; the engine puts
    // them on the frame grid.
    const bool repeated = !videoJobs_.empty() && videoJobs_.back().pixels == sample.image;
    job.time = ticks(sinceStart, VideoEncoder::kTicksPerSecond);
    if (!usableImage(sample.image.get()) || queuedVideo_ >= videoQueueLimit() ||
        (!repeated && queuedVideoImages() >= kVideoQueueImages) ||
        platform::compare(time, *sessionStart_) < 0 || job.time <= lastQueuedVideoTicks_) {
      return false;
    }
    lastQueuedVideoTicks_ = job.time;
    job.pixels = sample.image;
    ++queuedVideo_;
    videoJobs_.push_back(std::move(job));
  } else {
    if (!usableAudio(sample.audio.get()) || queuedAudioSamples_ >= kAudioQueueCapacity) {
      return false;
    }
    job.audio = sample.audio;
    job.time = ticks(sinceStart, AudioTrackEncoder::kSampleRate);
    queuedAudioSamples_ += static_cast<int64_t>(sample.audio->frameCount());
    audioJobs_.push_back(std::move(job));
  }
  changed_.notify_one();
  return true;
}

void WriterPipeline::finish(std::function<void()> completion) {
  {
    std::lock_guard lock(mutex_);
    if (!finished_) {
      finishing_ = true;
      finishes_.push_back({std::move(completion), true});
      changed_.notify_one();
      return;
    }
  }
  if (completion) completion();
}

void WriterPipeline::finishUnlessFinishing() {
  std::lock_guard lock(mutex_);
  if (finishing_ || finished_) return;
  finishing_ = true;
  finishes_.push_back({nullptr, false});
  changed_.notify_one();
}

bool WriterPipeline::cancel(std::function<void()> completion) {
  std::lock_guard lock(mutex_);
  if (finishing_ || finished_) return false;
  finishing_ = true;
  // Jobs still queued are skipped by encode().
  status_ = platform::WriterStatus::cancelled;
  finishes_.push_back({std::move(completion), false, true});
  changed_.notify_one();
  return true;
}

void WriterPipeline::run() {
  for (;;) {
    if (const std::optional<bool> wait = audioToOpen()) openAudio(*wait);
    Job job;
    {
      std::unique_lock lock(mutex_);
      const auto work = [&] {
        return (!audioPending_ && !audioJobs_.empty()) || !videoJobs_.empty() || !finishes_.empty();
      };
      if (audioPending_) {
        // Nobody tells when the codec services are there: look again soon.
        // Meanwhile only video is encoded.
        if (!changed_.wait_for(lock, kCodecLookInterval, work) || videoJobs_.empty()) continue;
      } else {
        changed_.wait(lock, work);
      }
      std::deque<Job>& queue = !audioPending_ && !audioJobs_.empty() ? audioJobs_ : videoJobs_;
      if (queue.empty()) break;  // only the finish is left
      job = std::move(queue.front());
      queue.pop_front();
    }
    const bool video = job.pixels != nullptr;
    const int64_t audioSamples = video ? 0 : static_cast<int64_t>(job.audio->frameCount());
    encode(std::move(job));
    std::lock_guard lock(mutex_);
    if (video) {
      --queuedVideo_;
    } else {
      queuedAudioSamples_ -= audioSamples;
    }
  }
  Finish how;
  {
    std::lock_guard lock(mutex_);
    how = {nullptr, finishes_.front().keepEmptyFile, finishes_.front().discard};
  }
  finishFile(how);
  std::deque<Finish> finishes;
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
    finishes.swap(finishes_);
  }
  // A completion may drop the last reference to the writer: nothing of this
  // object is touched after the first one.
  for (Finish& finish : finishes) {
    if (finish.completion) finish.completion();
  }
}

void WriterPipeline::encode(Job job) {
  if (status() != platform::WriterStatus::writing) return;
  platform::Result<void> written;
  if (job.pixels && video_) {
    if (audio_) {
      const int64_t audioDue =
          av_rescale(job.time, AudioTrackEncoder::kSampleRate, VideoEncoder::kTicksPerSecond) -
          kAudioLagAllowance;
      written = audio_->fillTo(audioDue, sinkFor(audioTrack_));
    }
    if (written) {
      written = video_->encode(std::move(job.pixels), job.time, sinkFor(videoTrack_));
    }
    lastVideoTime_ = job.time;
  } else if (job.audio && audio_) {
    written = audio_->add(*job.audio, job.time, sinkFor(audioTrack_));
  }
  if (!written) fail(written.error().description);
}

void WriterPipeline::finishFile(const Finish& how) {
  std::optional<platform::WriterStatus> current;
  {
    std::lock_guard lock(mutex_);
    current = status_;
  }
  if (how.discard) {
    file_->discard();
  } else if (!how.keepEmptyFile && !file_->holdsSamples()) {
    // Dropped before anything was recorded: the file goes with the writer.
    std::lock_guard lock(mutex_);
    status_ = platform::WriterStatus::cancelled;
  } else if (!current) {
    fail("Cannot finish " + path_ + ": writing never started");
  } else if (current == platform::WriterStatus::writing) {
    // Audio reaches at least to the end of the last frame.
    const int64_t videoEnd =
        lastVideoTime_ < 0
            ? 0
            : av_rescale(lastVideoTime_ + video_->frameDuration(), AudioTrackEncoder::kSampleRate,
                         VideoEncoder::kTicksPerSecond);
    platform::Result<void> finished;
    if (video_) finished = video_->flush(sinkFor(videoTrack_));
    if (finished && audio_) {
      finished = audio_->finish(videoEnd, sinkFor(audioTrack_));
    }
    if (finished) finished = file_->finish();
    if (finished) {
      std::lock_guard lock(mutex_);
      status_ = platform::WriterStatus::completed;
    } else {
      fail(finished.error().description);
    }
  }
  video_.reset();
  audio_.reset();
  file_.reset();
}

PacketSink WriterPipeline::sinkFor(int track) {
  // Packets come in the track's own time base.
  return [this, track](const EncodedPacket& packet) {
    Mp4Sample sample;
    // The video encoders hand out NAL units after start codes; the file
    // keeps each after its length.
    sample.data = track == videoTrack_ ? lengthPrefixedNalUnits(packet.data, packet.size)
                                       : Bytes(packet.data, packet.data + packet.size);
    sample.presentationTime = packet.presentationTime;
    sample.decodeTime = packet.decodeTime;
    sample.duration = packet.duration;
    sample.sync = packet.key;
    return file_->writeSample(track, std::move(sample));
  };
}

void WriterPipeline::fail(const std::string& description) {
  std::lock_guard lock(mutex_);
  status_ = platform::WriterStatus::failed;
  error_ = platform::Error{kErrorDomain, kWriteFailed, description};
}

}  // namespace qc::linux_desktop
