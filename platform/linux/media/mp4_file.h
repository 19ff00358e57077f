#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/linux/media/mp4_layout.h"
#include "platform/linux/owned_fd.h"
#include "platform/result.h"

namespace qc::linux_desktop {

// An MPEG-4 file on disk that stays readable however the process ends: while
// recording it is fragmented (a fragment about every half second, the
// tracks' descriptions in front, their durations kept up to date), so a
// killed recording keeps all but its last fragment; finish() turns it into a
// regular file in place. The file is made unnamed in the path's folder and
// appears at the path once it holds its first fragment, so that a process
// killed before that leaves no file rather than an empty one (where the file
// system has no unnamed files, it is named from the start). It never takes
// the place of an existing file or goes through a symbolic link, and every
// write and read goes through its one descriptor. Used from one thread at a
// time.
class Mp4File {
 public:
  // Creates the file; fails when a file already exists at path.
  static platform::Result<std::unique_ptr<Mp4File>> create(const std::string& path);
  // A named file left unfinished without a sample in it is removed (when the
  // path still names the file created here): it holds no recording.
  ~Mp4File();
  Mp4File(const Mp4File&) = delete;
  Mp4File& operator=(const Mp4File&) = delete;

  const std::string& path() const { return path_; }
  // Adds a track before the first sample, described now or later (when its
  // encoder is still to open); its index. Fragments wait until every track
  // is described.
  int addTrack(std::optional<Mp4TrackFormat> format);
  void describeTrack(int track, Mp4TrackFormat format);
  // Takes the track's next sample in decode order. A sample's length is the
  // time to the next one (its own duration for the last), so each track's
  // last sample waits for its successor. After a failed write the file is cut
  // back to its last complete fragment.
  platform::Result<void> writeSample(int track, Mp4Sample sample);
  bool holdsSamples() const { return holdsSamples_; }
  // Writes what is left and makes the file a regular one.
  platform::Result<void> finish();
  // Removes the file unless it is finished.
  void discard();

  Mp4File(std::string path, OwnedFd folder, std::string name, OwnedFd file, bool named);

 private:
  struct Track {
    std::optional<Mp4TrackFormat> format;
    std::vector<Mp4Sample> pending;  // not yet in a fragment
    int64_t mediaEnd = 0;            // where the samples in fragments end
  };

  bool allDescribed() const;
  bool fragmentDue() const;
  // Writes the pending samples, each track's last one held back unless all.
  platform::Result<void> writeFragment(bool all);
  std::vector<Mp4TrackFormat> formats() const;
  platform::Result<void> append(const Bytes& bytes);
  platform::Result<void> writeAt(const Bytes& bytes, int64_t offset);
  // Links the file at its path, unless it is there already.
  platform::Result<void> name();
  bool pathNamesThisFile() const;
  platform::Error fail(const std::string& action, int error);

  std::string path_;
  OwnedFd folder_;    // where the path leads, as it was at the start
  std::string name_;  // the file's name in folder_
  OwnedFd file_;
  bool named_;  // the file is at its path
  std::vector<Track> tracks_;
  uint32_t fragments_ = 0;
  bool headerWritten_ = false;
  int64_t written_ = 0;   // bytes handed to the file
  int64_t complete_ = 0;  // bytes that end with a whole fragment
  bool holdsSamples_ = false;
  bool finished_ = false;
};

}  // namespace qc::linux_desktop
