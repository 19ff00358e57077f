#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/error.h"
#include "platform/linux/media/ffmpeg_handles.h"

struct AVFormatContext;

namespace qc::linux_desktop {

// An MPEG-4 file on disk, claimed at creation so that no other file is ever
// overwritten. Used from one thread at a time.
class Mp4File {
 public:
  // Creates the file; none when a file already exists at path or it cannot be
  // created, with the reason in error.
  static std::unique_ptr<Mp4File> create(const std::string& path,
                                         std::optional<platform::Error>& error);
  // A file whose header was never written is removed: it holds no recording.
  ~Mp4File();
  Mp4File(const Mp4File&) = delete;
  Mp4File& operator=(const Mp4File&) = delete;

  const std::string& path() const { return path_; }
  // Whether encoders must put their parameter sets in extradata.
  bool wantsGlobalHeader() const;
  // Adds a track for an opened encoder's output; its index.
  int addTrack(const AVCodecContext& encoder, unsigned int codecTag);
  bool writeHeader(std::string& error);
  // Writes one packet, given in its encoder's time base, to the track.
  bool writePacket(AVPacket& packet, int track, AVRational encoderTimeBase, std::string& error);
  bool writeTrailer(std::string& error);

  struct FormatRelease {
    void operator()(AVFormatContext* format) const;
  };

  Mp4File(std::string path, std::unique_ptr<AVFormatContext, FormatRelease> format);

 private:
  std::string path_;
  std::unique_ptr<AVFormatContext, FormatRelease> format_;
  bool headerWritten_ = false;
};

}  // namespace qc::linux_desktop
