#include "platform/linux/media/asset_writer_factory.h"

#include "platform/linux/media/ffmpeg_asset_writer.h"
#include "platform/linux/media/ffmpeg_log.h"

namespace qc::linux_desktop {
namespace {

class FfmpegAssetWriters : public platform::AssetWriterFactory {
 public:
  platform::Result<std::shared_ptr<platform::AssetWriter>> createWriter(
      const std::string& path) override {
    auto writer = FfmpegAssetWriter::create(path);
    if (!writer) return writer.error();
    return std::shared_ptr<platform::AssetWriter>(std::move(writer).value());
  }
};

}  // namespace

std::unique_ptr<platform::AssetWriterFactory> makeFfmpegAssetWriters() {
  routeFfmpegLogToNotices();
  return std::make_unique<FfmpegAssetWriters>();
}

}  // namespace qc::linux_desktop
