#include "platform/linux/media/mp4_file.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/linux/media/fragmented_mp4.h"

namespace qc::linux_desktop {
namespace {

constexpr const char* kErrorDomain = "FFmpegAssetWriter";
constexpr int kIoBufferSize = 64 * 1024;
// Fragments of half a second: a killed recording loses well under a second.
constexpr const char* kFragmentMicroseconds = "500000";
constexpr int64_t kMaxInterleaveMicroseconds = 500000;
// Fragments that only append (the moov waits for the first fragment, so that
// it can carry the edit lists of encoder delay); no index at the end.
constexpr const char* kFragmentFlags = "delay_moov+default_base_moof+skip_sidx+skip_trailer";

platform::Error fileError(long code, const std::string& description) {
  return {kErrorDomain, code, description};
}

// The file's name reaches the disk with its folder. A folder that cannot be
// opened still holds the file; only a power cut soon after could cost the name.
void syncFolderOf(const std::string& path) {
  const std::string folder = std::filesystem::path(path).parent_path();
  const int descriptor =
      open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  fsync(descriptor);
  close(descriptor);
}

}  // namespace

void Mp4File::FormatRelease::operator()(AVFormatContext* format) const {
  avformat_free_context(format);
}

void Mp4File::IoRelease::operator()(AVIOContext* io) const {
  av_freep(&io->buffer);
  avio_context_free(&io);
}

platform::Result<std::unique_ptr<Mp4File>> Mp4File::create(const std::string& path) {
  // O_EXCL: an existing file or link is refused, never truncated or followed.
  const int descriptor =
      open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (descriptor < 0) {
    const int reason = errno;
    return reason == EEXIST ? fileError(reason, "Cannot create " + path +
                                                    ": a file already exists there (a "
                                                    "recording never overwrites a file)")
                            : fileError(reason, "Cannot create " + path + ": " + strerror(reason));
  }
  auto file = std::make_unique<Mp4File>(path, descriptor);
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
  if (buffer) {
    file->io_.reset(avio_alloc_context(buffer, kIoBufferSize, 1, file.get(), nullptr,
                                       &Mp4File::writeToFile, nullptr));
    if (!file->io_) av_free(buffer);
  }
  AVFormatContext* rawFormat = nullptr;
  if (file->io_) avformat_alloc_output_context2(&rawFormat, nullptr, "mp4", nullptr);
  file->format_.reset(rawFormat);
  if (!file->format_) return fileError(ENOMEM, "Cannot create " + path + ": out of memory");
  file->format_->pb = file->io_.get();
  file->format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  // Every packet's bytes reach the file at once, so a fragment is whole there.
  file->format_->flush_packets = 1;
  // Video waits at most this long for late audio (silence for a missing
  // sound server trails by a second): it bounds what a kill loses.
  file->format_->max_interleave_delta = kMaxInterleaveMicroseconds;
  return file;
}

Mp4File::Mp4File(std::string path, int descriptor)
    : path_(std::move(path)), descriptor_(descriptor) {}

Mp4File::~Mp4File() {
  format_.reset();
  io_.reset();
  if (!finished_ && !holdsSamples_ && pathNamesThisFile()) unlink(path_.c_str());
  close(descriptor_);
}

void Mp4File::discard() {
  format_.reset();
  io_.reset();
  if (!finished_ && pathNamesThisFile()) unlink(path_.c_str());
  finished_ = true;
}

bool Mp4File::pathNamesThisFile() const {
  struct stat ours {};
  struct stat named {};
  return fstat(descriptor_, &ours) == 0 && lstat(path_.c_str(), &named) == 0 &&
         ours.st_dev == named.st_dev && ours.st_ino == named.st_ino;
}

int Mp4File::writeToFile(void* opaque, uint8_t* data, int size) {
  auto* file = static_cast<Mp4File*>(opaque);
  for (int done = 0; done < size;) {
    const ssize_t count = write(file->descriptor_, data + done, size - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return count < 0 ? AVERROR(errno) : AVERROR(EIO);
    done += static_cast<int>(count);
    file->written_ += count;
  }
  return size;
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

platform::Result<void> Mp4File::writeHeader() {
  AVDictionary* options = nullptr;
  av_dict_set(&options, "movflags", kFragmentFlags, 0);
  av_dict_set(&options, "frag_duration", kFragmentMicroseconds, 0);
  const int status = avformat_write_header(format_.get(), &options);
  av_dict_free(&options);
  if (status < 0) return fail("write", status);
  complete_ = written_;
  return {};
}

platform::Result<void> Mp4File::writePacket(AVPacket& packet, int track,
                                            AVRational encoderTimeBase) {
  packet.stream_index = track;
  av_packet_rescale_ts(&packet, encoderTimeBase, format_->streams[track]->time_base);
  // Interleaved: the muxer then knows each sample's true length from the
  // next one, also across fragments.
  if (const int status = av_interleaved_write_frame(format_.get(), &packet); status < 0) {
    return fail("write", status);
  }
  holdsSamples_ = true;
  complete_ = written_;
  return {};
}

platform::Result<void> Mp4File::finish() {
  int status = av_write_trailer(format_.get());
  if (status >= 0) {
    avio_flush(io_.get());
    status = io_->error;
  }
  if (status < 0) return fail("finish", status);
  complete_ = written_;
  FileAccess access(descriptor_);
  if (auto regular = defragmentMp4(access); !regular) {
    return mediaError("Cannot finish " + path_ + ": " + regular.error().description);
  }
  syncFolderOf(path_);
  finished_ = true;
  return {};
}

platform::Error Mp4File::fail(const std::string& action, int status) {
  std::string reason = "Cannot " + action + " " + path_ + ": " + ffmpegErrorText(status);
  // A fragment cut off halfway would end the readable part with damage.
  if (ftruncate(descriptor_, complete_) != 0) reason += " (and cannot cut off the damaged end)";
  return mediaError(reason);
}

}  // namespace qc::linux_desktop
