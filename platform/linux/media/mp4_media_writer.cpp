#include "platform/linux/media/mp4_media_writer.h"

#include <atomic>
#include <future>

#include "platform/linux/media/writer_pipeline.h"
#include "platform/thread_name.h"

namespace qc::linux_desktop {
namespace {

// One track: hands samples to the pipeline, which copies nothing.
class PipelineTrack : public platform::WriterTrack {
 public:
  PipelineTrack(std::shared_ptr<WriterPipeline> pipeline, WriterPipeline::Track track)
      : pipeline_(std::move(pipeline)), track_(track) {}

  bool isReady() override { return !ended_ && pipeline_->isReady(track_); }
  bool append(const platform::MediaSample& sample) override {
    return !ended_ && pipeline_->enqueue(track_, sample);
  }
  void end() override { ended_ = true; }

 private:
  std::shared_ptr<WriterPipeline> pipeline_;
  WriterPipeline::Track track_;
  std::atomic<bool> ended_ = false;
};

bool encodable(const platform::VideoSettings& settings) {
  // 4:2:0 needs even sizes.
  return settings.width > 0 && settings.height > 0 && settings.width % 2 == 0 &&
         settings.height % 2 == 0 && settings.width <= 16384 && settings.height <= 16384;
}

// The one audio format the writer makes; anything else is refused, never ignored.
bool encodable(const platform::AudioSettings& settings) {
  return settings.sampleRate == 48000 && settings.channels == 2 && settings.bitRate == 192000;
}

platform::Error refusal(platform::WriterErrorCode code, const std::string& description) {
  return {platform::kWriterErrorDomain, static_cast<long>(code), description};
}

}  // namespace

platform::Result<std::shared_ptr<Mp4MediaWriter>> Mp4MediaWriter::open(
    const std::string& path, const platform::WriterSettings& settings,
    std::shared_ptr<CodecServicesAccess> codecs) {
  if (!encodable(settings.video)) {
    return refusal(platform::WriterErrorCode::videoSettingsRefused,
                   "HEVC of " + std::to_string(settings.video.width) + "x" +
                       std::to_string(settings.video.height) + " cannot be encoded");
  }
  if (!encodable(settings.audio)) {
    return refusal(platform::WriterErrorCode::audioSettingsRefused,
                   "only stereo AAC at 48 kHz and 192 kbit/s is written");
  }
  auto file = Mp4File::create(path);
  if (!file) return file.error();
  auto writer = std::make_shared<Mp4MediaWriter>(
      std::make_shared<WriterPipeline>(std::move(*file), std::move(codecs)));
  if (auto started = writer->pipeline_->start(settings.video); !started) {
    writer->cancel();
    return started.error();
  }
  return writer;
}

Mp4MediaWriter::Mp4MediaWriter(std::shared_ptr<WriterPipeline> pipeline)
    : pipeline_(std::move(pipeline)),
      video_(std::make_unique<PipelineTrack>(pipeline_, WriterPipeline::Track::kVideo)),
      audio_(std::make_unique<PipelineTrack>(pipeline_, WriterPipeline::Track::kAudio)),
      thread_([pipeline = pipeline_] {
        platform::nameThisThread("writer");
        pipeline->run();
      }) {}

Mp4MediaWriter::~Mp4MediaWriter() {
  pipeline_->finishUnlessFinishing();
  // The last reference can go inside the finish completion, on the thread itself.
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

void Mp4MediaWriter::startSession(platform::MediaTime time) {
  pipeline_->startSession(time);
}

platform::WriterStatus Mp4MediaWriter::status() {
  return pipeline_->status();
}

std::optional<platform::Error> Mp4MediaWriter::error() {
  return pipeline_->error();
}

void Mp4MediaWriter::finish(std::function<void(platform::Result<void>)> completion) {
  pipeline_->finish([pipeline = pipeline_, completion = std::move(completion)] {
    if (pipeline->status() == platform::WriterStatus::completed) {
      completion({});
    } else if (auto error = pipeline->error()) {
      completion(*error);
    } else {
      completion(platform::Error{platform::kWriterErrorDomain, 0,
                                 "The writer of " + pipeline->path() + " did not finish"});
    }
  });
}

void Mp4MediaWriter::cancel() {
  std::promise<void> gone;
  if (pipeline_->cancel([&gone] { gone.set_value(); })) gone.get_future().wait();
}

}  // namespace qc::linux_desktop
