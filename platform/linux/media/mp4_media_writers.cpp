#include "platform/linux/media/mp4_media_writers.h"

#include "platform/linux/media/ffmpeg_log.h"
#include "platform/linux/media/mp4_media_writer.h"

namespace qc::linux_desktop {
namespace {

class Mp4MediaWriters : public platform::MediaWriters {
 public:
  explicit Mp4MediaWriters(std::shared_ptr<CodecServicesAccess> codecs)
      : codecs_(std::move(codecs)) {}

  platform::Result<std::shared_ptr<platform::MediaWriter>> open(
      const std::string& path, const platform::WriterSettings& settings) override {
    auto writer = Mp4MediaWriter::open(path, settings, codecs_);
    if (!writer) return writer.error();
    return std::shared_ptr<platform::MediaWriter>(std::move(writer).value());
  }

 private:
  const std::shared_ptr<CodecServicesAccess> codecs_;
};

}  // namespace

std::unique_ptr<platform::MediaWriters> makeMp4MediaWriters(
    std::shared_ptr<CodecServicesAccess> codecs) {
  routeFfmpegLogToNotices();
  return std::make_unique<Mp4MediaWriters>(std::move(codecs));
}

}  // namespace qc::linux_desktop
