#include "platform/linux/media/asset_writer_factory.h"

#include "platform/linux/media/ffmpeg_asset_writer.h"
#include "platform/linux/media/ffmpeg_log.h"

namespace qc::linux_desktop {
namespace {

class FfmpegAssetWriters : public platform::AssetWriterFactory {
 public:
  explicit FfmpegAssetWriters(std::shared_ptr<CodecServicesAccess> codecs)
      : codecs_(std::move(codecs)) {}

  platform::Result<std::shared_ptr<platform::AssetWriter>> createWriter(
      const std::string& path) override {
    auto writer = FfmpegAssetWriter::create(path, codecs_);
    if (!writer) return writer.error();
    return std::shared_ptr<platform::AssetWriter>(std::move(writer).value());
  }

 private:
  const std::shared_ptr<CodecServicesAccess> codecs_;
};

}  // namespace

std::unique_ptr<platform::AssetWriterFactory> makeFfmpegAssetWriters(
    std::shared_ptr<CodecServicesAccess> codecs) {
  routeFfmpegLogToNotices();
  return std::make_unique<FfmpegAssetWriters>(std::move(codecs));
}

}  // namespace qc::linux_desktop
