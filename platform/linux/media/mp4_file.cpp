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
  return std::make_unique<Mp4File>(path, descriptor);
}

Mp4File::Mp4File(std::string path, int descriptor)
    : path_(std::move(path)), descriptor_(descriptor) {}

Mp4File::~Mp4File() {
  if (!finished_ && (!holdsSamples_ || written_ == 0) && pathNamesThisFile()) {
    unlink(path_.c_str());
  }
  close(descriptor_);
}

void Mp4File::discard() {
  if (!finished_ && pathNamesThisFile()) unlink(path_.c_str());
  finished_ = true;
}

bool Mp4File::pathNamesThisFile() const {
  struct stat ours {};
  struct stat named {};
  return fstat(descriptor_, &ours) == 0 && lstat(path_.c_str(), &named) == 0 &&
         ours.st_dev == named.st_dev && ours.st_ino == named.st_ino;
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
  for (const Track& track : tracks_) {
    if (track.pending.size() < 2) continue;
    const int64_t span = track.pending.back().decodeTime - track.pending.front().decodeTime;
    if (span * 1000 >= kFragmentMilliseconds * track.format->timescale) return true;
  }
  return false;
}

platform::Result<void> Mp4File::writeFragment(bool all) {
  if (!headerWritten_) {
    std::vector<Mp4TrackFormat> formats;
    for (const Track& track : tracks_) formats.push_back(*track.format);
    if (auto written = append(fragmentedMovieHeader(formats)); !written) return written;
    headerWritten_ = true;
    complete_ = written_;
  }
  std::vector<Mp4TrackRun> runs;
  for (size_t index = 0; index < tracks_.size(); ++index) {
    std::vector<Mp4Sample>& pending = tracks_[index].pending;
    const size_t taken = all ? pending.size() : pending.size() - (pending.empty() ? 0 : 1);
    if (taken == 0) continue;
    Mp4TrackRun run{static_cast<uint32_t>(index + 1), &*tracks_[index].format, {}};
    run.samples.assign(std::make_move_iterator(pending.begin()),
                       std::make_move_iterator(pending.begin() + static_cast<ptrdiff_t>(taken)));
    pending.erase(pending.begin(), pending.begin() + static_cast<ptrdiff_t>(taken));
    runs.push_back(std::move(run));
  }
  if (runs.empty()) return {};
  if (auto written = append(movieFragment(++fragments_, runs)); !written) return written;
  complete_ = written_;
  return {};
}

platform::Result<void> Mp4File::append(const Bytes& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t count = pwrite(descriptor_, bytes.data() + done, bytes.size() - done, written_);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return fail("write", count < 0 ? errno : EIO);
    done += static_cast<size_t>(count);
    written_ += count;
  }
  return {};
}

platform::Result<void> Mp4File::finish() {
  if (!allDescribed()) {
    return fileError(-1, "Cannot finish " + path_ + ": a track's encoder never opened");
  }
  if (auto written = writeFragment(true); !written) return written;
  FileAccess access(descriptor_);
  if (auto regular = defragmentMp4(access); !regular) {
    return fileError(-1, "Cannot finish " + path_ + ": " + regular.error().description);
  }
  syncFolderOf(path_);
  finished_ = true;
  return {};
}

platform::Error Mp4File::fail(const std::string& action, int error) {
  std::string reason = "Cannot " + action + " " + path_ + ": " + strerror(error);
  // A fragment cut off halfway would end the readable part with damage.
  if (ftruncate(descriptor_, complete_) != 0) reason += " (and cannot cut off the damaged end)";
  written_ = complete_;
  return fileError(error, reason);
}

}  // namespace qc::linux_desktop
