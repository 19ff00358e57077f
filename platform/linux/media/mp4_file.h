#pragma once

#include <memory>
#include <string>

#include "platform/error.h"
#include "platform/linux/media/ffmpeg_handles.h"

struct AVFormatContext;
struct AVIOContext;

namespace qc::linux_desktop {

// An MPEG-4 file on disk that stays readable however the process ends: while
// recording it is fragmented (a fragment at least every second, the codec
// configuration in front), so a killed recording keeps all but its last
// second; finish() turns it into a regular file in place. The file is created
// exclusively (never an existing file, never through a symbolic link), and
// every write and read goes through that one descriptor. Used from one thread
// at a time.
class Mp4File {
 public:
  // Creates the file; fails when a file already exists at path.
  static platform::Result<std::unique_ptr<Mp4File>> create(const std::string& path);
  // A file left unfinished without a single sample is removed (when the path
  // still names the file created here): it holds no recording.
  ~Mp4File();
  Mp4File(const Mp4File&) = delete;
  Mp4File& operator=(const Mp4File&) = delete;

  const std::string& path() const { return path_; }
  // Whether encoders must put their parameter sets in extradata.
  bool wantsGlobalHeader() const;
  // Adds a track for an opened encoder's output; its index.
  int addTrack(const AVCodecContext& encoder, unsigned int codecTag);
  platform::Result<void> writeHeader();
  // Writes one packet, given in its encoder's time base, to the track. After
  // a failed write the file is cut back to its last complete fragment.
  platform::Result<void> writePacket(AVPacket& packet, int track, AVRational encoderTimeBase);
  bool holdsSamples() const { return holdsSamples_; }
  // Writes the last fragment and makes the file a regular MPEG-4 file, on the
  // disk (data and name) when it returns.
  platform::Result<void> finish();
  // Closes the file and removes it, whatever it holds, when the path still
  // names the file created here.
  void discard();

  struct FormatRelease {
    void operator()(AVFormatContext* format) const;
  };
  struct IoRelease {
    void operator()(AVIOContext* io) const;
  };

  Mp4File(std::string path, int descriptor);

 private:
  static int writeToFile(void* opaque, uint8_t* data, int size);
  bool pathNamesThisFile() const;
  platform::Error fail(const std::string& action, int status);

  std::string path_;
  int descriptor_;
  std::unique_ptr<AVIOContext, IoRelease> io_;
  std::unique_ptr<AVFormatContext, FormatRelease> format_;
  int64_t written_ = 0;   // bytes handed to the file
  int64_t complete_ = 0;  // bytes that end with a whole fragment
  bool holdsSamples_ = false;
  bool finished_ = false;
};

}  // namespace qc::linux_desktop
