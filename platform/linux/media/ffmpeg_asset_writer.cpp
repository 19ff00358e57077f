#include "platform/linux/media/ffmpeg_asset_writer.h"

#include <atomic>
#include <future>

#include "platform/linux/media/writer_pipeline.h"

namespace qc::linux_desktop {
namespace {

// One track's input: hands samples to the pipeline, which copies nothing.
class FfmpegWriterInput : public platform::AssetWriterInput {
 public:
  FfmpegWriterInput(std::shared_ptr<WriterPipeline> pipeline, WriterPipeline::Track track,
                    platform::VideoSettings videoSettings, bool acceptable)
      : pipeline_(std::move(pipeline)),
        track_(track),
        videoSettings_(std::move(videoSettings)),
        acceptable_(acceptable) {}

  bool isReadyForMoreMediaData() override { return !finished_ && pipeline_->isReady(track_); }
  bool appendSampleBuffer(const platform::SampleBuffer& sample) override {
    return !finished_ && pipeline_->enqueue(track_, sample);
  }
  void markAsFinished() override { finished_ = true; }

  bool belongsTo(const WriterPipeline& pipeline) const { return pipeline_.get() == &pipeline; }
  WriterPipeline::Track track() const { return track_; }
  const platform::VideoSettings& videoSettings() const { return videoSettings_; }
  bool acceptable() const { return acceptable_; }

 private:
  std::shared_ptr<WriterPipeline> pipeline_;
  WriterPipeline::Track track_;
  platform::VideoSettings videoSettings_;  // of a video input
  bool acceptable_;                        // the settings are ones this writer can encode
  std::atomic<bool> finished_ = false;
};

bool encodable(const platform::VideoSettings& settings) {
  // 4:2:0 needs even sizes.
  return settings.width > 0 && settings.height > 0 && settings.width % 2 == 0 &&
         settings.height % 2 == 0 && settings.width <= 16384 && settings.height <= 16384;
}

// The one audio format the writer makes; anything else is refused, never ignored.
bool encodable(const platform::AudioSettings& settings) {
  return settings.formatID == platform::kAudioFormatMPEG4AAC && settings.sampleRate == 48000 &&
         settings.channels == 2 && settings.bitRate == 192000;
}

}  // namespace

platform::Result<std::shared_ptr<FfmpegAssetWriter>> FfmpegAssetWriter::create(
    const std::string& path, std::shared_ptr<CodecServicesAccess> codecs) {
  auto file = Mp4File::create(path);
  if (!file) return file.error();
  return std::make_shared<FfmpegAssetWriter>(
      std::make_shared<WriterPipeline>(std::move(*file), std::move(codecs)));
}

FfmpegAssetWriter::FfmpegAssetWriter(std::shared_ptr<WriterPipeline> pipeline)
    : pipeline_(std::move(pipeline)), thread_([pipeline = pipeline_] { pipeline->run(); }) {}

FfmpegAssetWriter::~FfmpegAssetWriter() {
  pipeline_->finishUnlessFinishing();
  // The last reference can go inside the finish completion, on the thread itself.
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

std::shared_ptr<platform::AssetWriterInput> FfmpegAssetWriter::makeVideoInput(
    const platform::VideoSettings& settings) {
  return std::make_shared<FfmpegWriterInput>(pipeline_, WriterPipeline::Track::kVideo, settings,
                                             encodable(settings));
}

std::shared_ptr<platform::AssetWriterInput> FfmpegAssetWriter::makeAudioInput(
    const platform::AudioSettings& settings) {
  return std::make_shared<FfmpegWriterInput>(pipeline_, WriterPipeline::Track::kAudio,
                                             platform::VideoSettings{}, encodable(settings));
}

bool FfmpegAssetWriter::canAddInput(const platform::AssetWriterInput& input) {
  const auto* ours = dynamic_cast<const FfmpegWriterInput*>(&input);
  if (!ours || !ours->belongsTo(*pipeline_) || !ours->acceptable()) return false;
  if (pipeline_->status() != platform::WriterStatus::unknown) return false;
  std::lock_guard lock(inputsMutex_);
  return ours->track() == WriterPipeline::Track::kVideo ? !hasVideoInput_ : !hasAudioInput_;
}

void FfmpegAssetWriter::addInput(std::shared_ptr<platform::AssetWriterInput> input) {
  if (!input || !canAddInput(*input)) return;
  const auto& ours = static_cast<const FfmpegWriterInput&>(*input);
  std::lock_guard lock(inputsMutex_);
  if (ours.track() == WriterPipeline::Track::kVideo) {
    videoSettings_ = ours.videoSettings();
    hasVideoInput_ = true;
  } else {
    hasAudioInput_ = true;
  }
}

platform::Result<void> FfmpegAssetWriter::startWriting() {
  std::lock_guard lock(inputsMutex_);
  return pipeline_->start(hasVideoInput_ ? &videoSettings_ : nullptr, hasAudioInput_);
}

platform::WriterStatus FfmpegAssetWriter::status() {
  return pipeline_->status();
}

std::optional<platform::Error> FfmpegAssetWriter::error() {
  return pipeline_->error();
}

void FfmpegAssetWriter::startSessionAtSourceTime(platform::MediaTime time) {
  pipeline_->startSession(time);
}

void FfmpegAssetWriter::finishWriting(std::function<void()> completion) {
  pipeline_->finish(std::move(completion));
}

void FfmpegAssetWriter::cancelWriting() {
  std::promise<void> gone;
  if (pipeline_->cancel([&gone] { gone.set_value(); })) gone.get_future().wait();
}

}  // namespace qc::linux_desktop
