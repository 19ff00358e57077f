#pragma once

#include <memory>
#include <string>
#include <thread>

#include "platform/linux/media/codec_services.h"
#include "platform/media_writer.h"

namespace qc::linux_desktop {

class WriterPipeline;

// An MPEG-4 file of HEVC video tagged hvc1 and stereo AAC. The path is
// checked at opening, and the file appears there with its first frame;
// encoding and muxing run on the writer's own thread, behind a small queue.
// Thread-safe.
class Mp4MediaWriter : public platform::MediaWriter {
 public:
  // Fails, leaving no file, when the settings are ones this writer cannot
  // encode, when the file cannot be created (one already exists at path, or
  // the system refuses) or when the video encoder does not open.
  static platform::Result<std::shared_ptr<Mp4MediaWriter>> open(
      const std::string& path, const platform::WriterSettings& settings,
      std::shared_ptr<CodecServicesAccess> codecs);
  explicit Mp4MediaWriter(std::shared_ptr<WriterPipeline> pipeline);
  // A writer dropped unfinished still finishes its file; one that holds no
  // sample removes it.
  ~Mp4MediaWriter() override;

  platform::WriterTrack& video() override { return *video_; }
  platform::WriterTrack& audio() override { return *audio_; }
  void startSession(platform::MediaTime time) override;
  platform::WriterStatus status() override;
  std::optional<platform::Error> error() override;
  void finish(std::function<void(platform::Result<void>)> completion) override;
  void cancel() override;

 private:
  std::shared_ptr<WriterPipeline> pipeline_;
  std::unique_ptr<platform::WriterTrack> video_;
  std::unique_ptr<platform::WriterTrack> audio_;
  std::thread thread_;  // runs the pipeline until the file is finished
};

}  // namespace qc::linux_desktop
