#include "platform/linux/media/mp4_file.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>

namespace qc::linux_desktop {
namespace {

constexpr const char* kErrorDomain = "FFmpegAssetWriter";

platform::Error fileError(long code, const std::string& description) {
  return {kErrorDomain, code, description};
}

}  // namespace

void Mp4File::FormatRelease::operator()(AVFormatContext* format) const {
  if (format->pb) avio_closep(&format->pb);
  avformat_free_context(format);
}

std::unique_ptr<Mp4File> Mp4File::create(const std::string& path,
                                         std::optional<platform::Error>& error) {
  // O_EXCL: an existing file (or link) is refused, never truncated.
  const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (descriptor < 0) {
    const int reason = errno;
    error = reason == EEXIST
                ? fileError(reason, "Cannot create " + path +
                                        ": a file already exists there (a recording never "
                                        "overwrites a file)")
                : fileError(reason, "Cannot create " + path + ": " + strerror(reason));
    return nullptr;
  }
  close(descriptor);

  AVFormatContext* rawFormat = nullptr;
  avformat_alloc_output_context2(&rawFormat, nullptr, "mp4", nullptr);
  std::unique_ptr<AVFormatContext, FormatRelease> format(rawFormat);
  // The "file:" prefix keeps FFmpeg from reading a protocol into the path.
  const int status =
      format ? avio_open(&format->pb, ("file:" + path).c_str(), AVIO_FLAG_WRITE) : AVERROR(ENOMEM);
  if (status < 0) {
    unlink(path.c_str());
    error = fileError(AVUNERROR(status), "Cannot open " + path + ": " + ffmpegErrorText(status));
    return nullptr;
  }
  return std::make_unique<Mp4File>(path, std::move(format));
}

Mp4File::Mp4File(std::string path, std::unique_ptr<AVFormatContext, FormatRelease> format)
    : path_(std::move(path)), format_(std::move(format)) {}

Mp4File::~Mp4File() {
  if (headerWritten_) return;
  format_.reset();
  unlink(path_.c_str());
}

bool Mp4File::wantsGlobalHeader() const {
  return (format_->oformat->flags & AVFMT_GLOBALHEADER) != 0;
}

int Mp4File::addTrack(const AVCodecContext& encoder, unsigned int codecTag) {
  AVStream* stream = avformat_new_stream(format_.get(), nullptr);
  if (!stream) return -1;
  if (avcodec_parameters_from_context(stream->codecpar, &encoder) < 0) return -1;
  stream->codecpar->codec_tag = codecTag;
  stream->time_base = encoder.time_base;
  return stream->index;
}

bool Mp4File::writeHeader(std::string& error) {
  if (const int status = avformat_write_header(format_.get(), nullptr); status < 0) {
    error = "Cannot write " + path_ + ": " + ffmpegErrorText(status);
    return false;
  }
  headerWritten_ = true;
  return true;
}

bool Mp4File::writePacket(AVPacket& packet, int track, AVRational encoderTimeBase,
                          std::string& error) {
  packet.stream_index = track;
  av_packet_rescale_ts(&packet, encoderTimeBase, format_->streams[track]->time_base);
  if (const int status = av_interleaved_write_frame(format_.get(), &packet); status < 0) {
    error = "Cannot write " + path_ + ": " + ffmpegErrorText(status);
    return false;
  }
  return true;
}

bool Mp4File::writeTrailer(std::string& error) {
  int status = av_write_trailer(format_.get());
  if (status >= 0) {
    avio_flush(format_->pb);
    status = format_->pb->error;
  }
  if (status >= 0) status = avio_closep(&format_->pb);
  if (status < 0) {
    error = "Cannot finish " + path_ + ": " + ffmpegErrorText(status);
    return false;
  }
  return true;
}

}  // namespace qc::linux_desktop
