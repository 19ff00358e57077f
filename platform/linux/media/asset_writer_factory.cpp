#include "platform/linux/media/asset_writer_factory.h"

extern "C" {
#include <libavutil/log.h>
}

#include "platform/linux/media/ffmpeg_asset_writer.h"

namespace qc::linux_desktop {
namespace {

class FfmpegAssetWriters : public platform::AssetWriterFactory {
 public:
  std::shared_ptr<platform::AssetWriter> createWriter(
      const std::string& path, std::optional<platform::Error>& error) override {
    return FfmpegAssetWriter::create(path, error);
  }
};

}  // namespace

std::unique_ptr<platform::AssetWriterFactory> makeFfmpegAssetWriters() {
  av_log_set_level(AV_LOG_QUIET);
  return std::make_unique<FfmpegAssetWriters>();
}

}  // namespace qc::linux_desktop
