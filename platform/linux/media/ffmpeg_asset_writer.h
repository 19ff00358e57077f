#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/asset_writer.h"
#include "platform/linux/media/codec_services.h"

namespace qc::linux_desktop {

class WriterPipeline;

// An MPEG-4 file written with FFmpeg: HEVC video tagged hvc1 and stereo AAC.
// The file is claimed at creation; encoding and muxing run on the writer's own
// thread, behind a small queue. Thread-safe.
class FfmpegAssetWriter : public platform::AssetWriter {
 public:
  // Fails when the file cannot be created: one already exists at path, or the
  // system refuses.
  static platform::Result<std::shared_ptr<FfmpegAssetWriter>> create(
      const std::string& path, std::shared_ptr<CodecServicesAccess> codecs);
  explicit FfmpegAssetWriter(std::shared_ptr<WriterPipeline> pipeline);
  // A writer dropped unfinished still finishes its file; one never started
  // removes the empty file it claimed.
  ~FfmpegAssetWriter() override;

  std::shared_ptr<platform::AssetWriterInput> makeVideoInput(
      const platform::VideoSettings& settings) override;
  std::shared_ptr<platform::AssetWriterInput> makeAudioInput(
      const platform::AudioSettings& settings) override;
  bool canAddInput(const platform::AssetWriterInput& input) override;
  void addInput(std::shared_ptr<platform::AssetWriterInput> input) override;
  platform::Result<void> startWriting() override;
  platform::WriterStatus status() override;
  std::optional<platform::Error> error() override;
  void startSessionAtSourceTime(platform::MediaTime time) override;
  void finishWriting(std::function<void()> completion) override;
  void cancelWriting() override;

 private:
  std::shared_ptr<WriterPipeline> pipeline_;
  std::thread thread_;  // runs the pipeline until the file is finished
  std::mutex inputsMutex_;
  // Guarded by inputsMutex_: what the added inputs ask for.
  bool hasVideoInput_ = false;
  platform::VideoSettings videoSettings_;
  bool hasAudioInput_ = false;
};

}  // namespace qc::linux_desktop
