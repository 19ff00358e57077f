#include "platform/linux/media/mp4_file.h"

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
// Fragments of half a second: a killed recording loses well under a second.
constexpr int64_t kFragmentMilliseconds = 500;

platform::Error fileError(long code, const std::string& description) {
  return {kErrorDomain, code, description};
}

platform::Error cannotCreate(const std::string& path, int reason) {
  return reason == EEXIST ? fileError(reason, "Cannot create " + path +
                                                  ": a file already exists there (a "
                                                  "recording never overwrites a file)")
                          : fileError(reason, "Cannot create " + path + ": " + strerror(reason));
}

}  // namespace

platform::Result<std::unique_ptr<Mp4File>> Mp4File::create(const std::string& path) {
  const std::filesystem::path where(path);
  std::string name = where.filename();
  if (name.empty()) name = ".";  // a path ending in a slash names a folder
  OwnedFd folder(open(where.has_parent_path() ? where.parent_path().c_str() : ".",
                      O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return cannotCreate(path, errno);
  // Anything at the path, a link included, is refused, even before the file
  // appears there.
  struct stat existing {};
  if (fstatat(folder.get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    return cannotCreate(path, EEXIST);
  }
  OwnedFd file(openat(folder.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0644));
  const bool named = !file.valid() && (errno == EOPNOTSUPP || errno == EISDIR);
  if (named) {
    // O_EXCL: an existing file or link is refused, never truncated or followed.
    file = OwnedFd(openat(folder.get(), name.c_str(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  }
  if (!file.valid()) return cannotCreate(path, errno);
  return std::make_unique<Mp4File>(path, std::move(folder), std::move(name), std::move(file),
                                   named);
}

Mp4File::Mp4File(std::string path, OwnedFd folder, std::string name, OwnedFd file, bool named)
    : path_(std::move(path)),
      folder_(std::move(folder)),
      name_(std::move(name)),
      file_(std::move(file)),
      named_(named) {}

Mp4File::~Mp4File() {
  if (named_ && !finished_ && (!holdsSamples_ || written_ == 0) && pathNamesThisFile()) {
    unlinkat(folder_.get(), name_.c_str(), 0);
  }
}

void Mp4File::discard() {
  if (named_ && !finished_ && pathNamesThisFile()) unlinkat(folder_.get(), name_.c_str(), 0);
  finished_ = true;
}

bool Mp4File::pathNamesThisFile() const {
  struct stat ours {};
  struct stat named {};
  return fstat(file_.get(), &ours) == 0 &&
         fstatat(folder_.get(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         ours.st_dev == named.st_dev && ours.st_ino == named.st_ino;
}

platform::Result<void> Mp4File::name() {
  if (named_) return {};
  // link() never replaces what appeared at the path since the start.
  const std::string unnamed = "/proc/self/fd/" + std::to_string(file_.get());
  int linked = linkat(AT_FDCWD, unnamed.c_str(), folder_.get(), name_.c_str(), AT_SYMLINK_FOLLOW);
  if (linked != 0 && errno != EEXIST) {
    // Without /proc, by the descriptor itself, as a privileged process may.
    linked = linkat(file_.get(), "", folder_.get(), name_.c_str(), AT_EMPTY_PATH);
  }
  if (linked != 0) return cannotCreate(path_, errno);
  named_ = true;
  return {};
}

int Mp4File::addTrack(std::optional<Mp4TrackFormat> format) {
  tracks_.push_back({std::move(format), {}});
  return static_cast<int>(tracks_.size()) - 1;
}

void Mp4File::describeTrack(int track, Mp4TrackFormat format) {
  tracks_.at(track).format = std::move(format);
}

bool Mp4File::allDescribed() const {
  for (const Track& track : tracks_) {
    if (!track.format) return false;
  }
  return true;
}

platform::Result<void> Mp4File::writeSample(int track, Mp4Sample sample) {
  std::vector<Mp4Sample>& pending = tracks_.at(track).pending;
  if (!pending.empty() && sample.decodeTime > pending.back().decodeTime) {
    pending.back().duration = sample.decodeTime - pending.back().decodeTime;
  }
  pending.push_back(std::move(sample));
  holdsSamples_ = true;
  return fragmentDue() ? writeFragment(false) : platform::Result<void>{};
}

bool Mp4File::fragmentDue() const {
  if (!allDescribed()) return false;
  if (fragments_ == 0) {
    // The first as soon as the picture has a sample: a recording killed at
    // its start still leaves a file.
    bool complete = false;
    for (const Track& track : tracks_) {
      if (track.format->kind == Mp4TrackFormat::Kind::video && track.pending.size() < 2) {
        return false;
      }
      complete = complete || track.pending.size() >= 2;
    }
    return complete;
  }
  for (const Track& track : tracks_) {
    if (track.pending.size() < 2) continue;
    const int64_t span = track.pending.back().decodeTime - track.pending.front().decodeTime;
    if (span * 1000 >= kFragmentMilliseconds * track.format->timescale) return true;
  }
  return false;
}

std::vector<Mp4TrackFormat> Mp4File::formats() const {
  std::vector<Mp4TrackFormat> formats;
  for (const Track& track : tracks_) formats.push_back(*track.format);
  return formats;
}

platform::Result<void> Mp4File::writeFragment(bool all) {
  if (!headerWritten_) {
    if (auto written =
            append(fragmentedMovieHeader(formats(), std::vector<int64_t>(tracks_.size())));
        !written) {
      return written;
    }
    headerWritten_ = true;
    complete_ = written_;
  }
  std::vector<Mp4TrackRun> runs;
  std::vector<int64_t> mediaEnds;
  for (size_t index = 0; index < tracks_.size(); ++index) {
    Track& track = tracks_[index];
    std::vector<Mp4Sample>& pending = track.pending;
    const size_t taken = all ? pending.size() : pending.size() - (pending.empty() ? 0 : 1);
    int64_t mediaEnd = track.mediaEnd;
    if (taken > 0) {
      const Mp4Sample& last = pending[taken - 1];
      mediaEnd = last.decodeTime + last.duration - track.format->firstDecodeTime;
      Mp4TrackRun run{static_cast<uint32_t>(index + 1), &*track.format, {}};
      run.samples.assign(std::make_move_iterator(pending.begin()),
                         std::make_move_iterator(pending.begin() + static_cast<ptrdiff_t>(taken)));
      pending.erase(pending.begin(), pending.begin() + static_cast<ptrdiff_t>(taken));
      runs.push_back(std::move(run));
    }
    mediaEnds.push_back(mediaEnd);
  }
  if (runs.empty()) return {};
  if (auto written = append(movieFragment(++fragments_, runs)); !written) return written;
  complete_ = written_;
  for (size_t index = 0; index < tracks_.size(); ++index) {
    tracks_[index].mediaEnd = mediaEnds[index];
  }
  // The header's durations follow the fragments, never lead them.
  if (auto written = writeAt(fragmentedMovieHeader(formats(), mediaEnds), 0); !written) {
    return written;
  }
  return name();
}

platform::Result<void> Mp4File::append(const Bytes& bytes) {
  if (auto written = writeAt(bytes, written_); !written) return written;
  written_ += static_cast<int64_t>(bytes.size());
  return {};
}

platform::Result<void> Mp4File::writeAt(const Bytes& bytes, int64_t offset) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t count = pwrite(file_.get(), bytes.data() + done, bytes.size() - done,
                                 offset + static_cast<int64_t>(done));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return fail("write", count < 0 ? errno : EIO);
    done += static_cast<size_t>(count);
  }
  return {};
}

platform::Result<void> Mp4File::finish() {
  if (!allDescribed()) {
    return fileError(-1, "Cannot finish " + path_ + ": a track's encoder never opened");
  }
  if (auto written = writeFragment(true); !written) return written;
  if (auto named = name(); !named) return named;
  FileAccess access(file_.get());
  if (auto regular = defragmentMp4(access); !regular) {
    return fileError(-1, "Cannot finish " + path_ + ": " + regular.error().description);
  }
  // The file's name reaches the disk with its folder. A folder that cannot be
  // opened still holds the file; only a power cut soon after could cost the name.
  const OwnedFd folder(openat(folder_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.valid()) fsync(folder.get());
  finished_ = true;
  return {};
}

platform::Error Mp4File::fail(const std::string& action, int error) {
  std::string reason = "Cannot " + action + " " + path_ + ": " + strerror(error);
  // A fragment cut off halfway would end the readable part with damage.
  if (ftruncate(file_.get(), complete_) != 0) reason += " (and cannot cut off the damaged end)";
  written_ = complete_;
  return fileError(error, reason);
}

}  // namespace qc::linux_desktop
