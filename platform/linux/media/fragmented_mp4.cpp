#include "platform/linux/media/fragmented_mp4.h"

#include "platform/linux/media/mp4_bytes.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <vector>

namespace qc::linux_desktop {
namespace {

// A moof larger than this is not one the muxer wrote.
constexpr uint64_t kMaxHeaderBoxSize = 64 << 20;
constexpr uint32_t kNonSyncSample = 0x10000;

// Big-endian fields of one box's bytes; reading past the end marks it bad.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint64_t read(int bytes) {
    if (size_ - position_ < static_cast<size_t>(bytes)) {
      good_ = false;
      position_ = size_;
      return 0;
    }
    uint64_t value = 0;
    for (int index = 0; index < bytes; ++index) value = value << 8 | data_[position_++];
    return value;
  }
  uint32_t u32() { return static_cast<uint32_t>(read(4)); }
  uint64_t u64() { return read(8); }
  void skip(size_t bytes) {
    if (size_ - position_ < bytes) good_ = false;
    position_ = std::min(size_, position_ + bytes);
  }
  size_t position() const { return position_; }
  bool good() const { return good_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
  bool good_ = true;
};

struct Box {
  uint32_t type = 0;
  Bytes payload;              // leaf boxes: the bytes after the header
  std::vector<Box> children;  // container boxes
  bool container = false;

  Box* child(uint32_t wanted) {
    for (Box& box : children) {
      if (box.type == wanted) return &box;
    }
    return nullptr;
  }
};

bool isContainer(uint32_t type) {
  for (uint32_t container :
       {fourcc("moov"), fourcc("trak"), fourcc("mdia"), fourcc("minf"), fourcc("stbl"),
        fourcc("edts"), fourcc("dinf"), fourcc("mvex"), fourcc("moof"), fourcc("traf")}) {
    if (type == container) return true;
  }
  return false;
}

bool parseBoxes(const uint8_t* data, size_t size, std::vector<Box>& boxes) {
  Reader reader(data, size);
  while (reader.position() < size) {
    const size_t start = reader.position();
    uint64_t boxSize = reader.u32();
    Box box;
    box.type = reader.u32();
    if (boxSize == 1) boxSize = reader.u64();
    if (boxSize == 0) boxSize = size - start;
    const size_t headerSize = reader.position() - start;
    if (!reader.good() || boxSize < headerSize || boxSize > size - start) return false;
    const uint8_t* body = data + reader.position();
    const size_t bodySize = boxSize - headerSize;
    box.container = isContainer(box.type);
    if (box.container) {
      if (!parseBoxes(body, bodySize, box.children)) return false;
    } else {
      box.payload.assign(body, body + bodySize);
    }
    reader.skip(bodySize);
    boxes.push_back(std::move(box));
  }
  return true;
}

void serialize(const Box& box, Bytes& out) {
  const size_t start = out.size();
  put(out, 0, 4);
  put(out, box.type, 4);
  if (box.container) {
    for (const Box& child : box.children) serialize(child, out);
  } else {
    out.insert(out.end(), box.payload.begin(), box.payload.end());
  }
  patch(out, start, out.size() - start, 4);
}

Box leaf(uint32_t type, Bytes payload) {
  Box box;
  box.type = type;
  box.payload = std::move(payload);
  return box;
}

// mvhd, tkhd and mdhd: version 0 holds 32-bit times, version 1 64-bit ones.
// In both, the duration follows the creation and modification times and
// `between` bytes; the fields after it are the same.
class TimedHeader {
 public:
  TimedHeader(Box& box, size_t between) : box_(box), between_(between) {}
  bool valid() const {
    const size_t needed = 4 + (version() == 1 ? 16 + between_ + 8 : 8 + between_ + 4);
    return box_.payload.size() >= needed;
  }
  int version() const { return box_.payload.empty() ? 0 : box_.payload[0]; }
  // The 32 bits that follow the times (the timescale, or the track id).
  uint32_t field() const {
    Reader reader(box_.payload.data() + timesEnd(), 4);
    return reader.u32();
  }
  void setDuration(uint64_t duration) {
    if (version() == 0 && duration > std::numeric_limits<uint32_t>::max()) widen();
    const size_t at = timesEnd() + between_;
    patch(box_.payload, at, duration, version() == 1 ? 8 : 4);
  }

 private:
  size_t timesEnd() const { return 4 + (version() == 1 ? 16 : 8); }
  void widen() {
    Bytes& bytes = box_.payload;
    Reader reader(bytes.data() + 4, bytes.size() - 4);
    Bytes wide{1, bytes[1], bytes[2], bytes[3]};
    put(wide, reader.u32(), 8);
    put(wide, reader.u32(), 8);
    wide.insert(wide.end(), bytes.begin() + 12, bytes.begin() + 12 + between_);
    put(wide, 0, 8);
    wide.insert(wide.end(), bytes.begin() + 12 + between_ + 4, bytes.end());
    bytes = std::move(wide);
  }

  Box& box_;
  size_t between_;
};

struct TrackDefaults {
  uint32_t duration = 0;
  uint32_t size = 0;
  uint32_t flags = 0;
};

// Every sample of one track, in decode order, and the runs they lie in.
struct TrackIndex {
  TrackDefaults defaults;  // from trex
  std::vector<uint32_t> sizes;
  std::vector<uint32_t> durations;
  std::vector<int32_t> compositionOffsets;
  std::vector<uint32_t> syncSamples;  // numbered from 1
  struct Chunk {
    uint64_t offset;
    uint32_t samples;
  };
  std::vector<Chunk> chunks;
  // In the track's timescale: the regular file's media begins at the first
  // fragment's decode time.
  uint64_t decodeStart = 0;
  uint64_t decodeEnd = 0;
};

// The file of the conversion, read and written whole ranges at a time.
struct MediaFile {
  FileAccess& access;
  uint64_t size;

  bool read(uint64_t offset, void* data, size_t bytes) const {
    auto* to = static_cast<uint8_t*>(data);
    while (bytes > 0) {
      const ssize_t got = access.readAt(to, bytes, offset);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      to += got;
      offset += got;
      bytes -= got;
    }
    return true;
  }
  bool write(uint64_t offset, const Bytes& data) const {
    const uint8_t* from = data.data();
    size_t bytes = data.size();
    while (bytes > 0) {
      const ssize_t done = access.writeAt(from, bytes, offset);
      if (done < 0 && errno == EINTR) continue;
      if (done <= 0) return false;
      from += done;
      offset += done;
      bytes -= done;
    }
    return true;
  }
  bool sync() const {
    int status;
    do {
      status = access.syncData();
    } while (status < 0 && errno == EINTR);
    return status == 0;
  }
};

struct TopBox {
  uint32_t type;
  uint64_t offset;
  uint64_t size;
  uint64_t headerSize;
};

std::optional<TopBox> readTopBox(const MediaFile& file, uint64_t offset) {
  uint8_t header[16];
  if (file.size - offset < 8 || !file.read(offset, header, 8)) return std::nullopt;
  Reader reader(header, 8);
  TopBox box{0, offset, reader.u32(), 8};
  box.type = reader.u32();
  if (box.size == 1) {
    if (file.size - offset < 16 || !file.read(offset + 8, header + 8, 8)) return std::nullopt;
    box.size = Reader(header + 8, 8).u64();
    box.headerSize = 16;
  } else if (box.size == 0) {
    box.size = file.size - offset;
  }
  if (box.size < box.headerSize || box.size > file.size - offset) return std::nullopt;
  return box;
}

// The samples of one moof, kept apart until the whole fragment proves complete.
struct FragmentSamples {
  uint32_t track = 0;
  uint64_t decodeTime = 0;
  bool hasDecodeTime = false;
  TrackIndex samples;
};

// False when the fragment is malformed or its data runs past the file's end.
bool parseFragment(const Box& moof, uint64_t moofOffset, const MediaFile& file,
                   const std::map<uint32_t, TrackIndex>& tracks,
                   std::vector<FragmentSamples>& fragment) {
  uint64_t previousTrafEnd = moofOffset;
  for (const Box& traf : moof.children) {
    if (traf.type != fourcc("traf")) continue;
    FragmentSamples part;
    uint64_t base = previousTrafEnd;
    TrackDefaults defaults;
    bool sawHeader = false;
    uint64_t dataEnd = 0;
    for (const Box& box : traf.children) {
      Reader reader(box.payload.data(), box.payload.size());
      const uint32_t versionAndFlags = reader.u32();
      const uint32_t flags = versionAndFlags & 0xffffff;
      if (box.type == fourcc("tfhd")) {
        part.track = reader.u32();
        const auto found = tracks.find(part.track);
        if (found == tracks.end()) return false;
        defaults = found->second.defaults;
        if (flags & 0x1)
          base = reader.u64();
        else if (flags & 0x20000)
          base = moofOffset;
        if (flags & 0x2) reader.u32();
        if (flags & 0x8) defaults.duration = reader.u32();
        if (flags & 0x10) defaults.size = reader.u32();
        if (flags & 0x20) defaults.flags = reader.u32();
        sawHeader = true;
        dataEnd = base;
      } else if (box.type == fourcc("tfdt") && sawHeader) {
        part.decodeTime = (versionAndFlags >> 24) == 1 ? reader.u64() : reader.u32();
        part.hasDecodeTime = true;
      } else if (box.type == fourcc("trun") && sawHeader) {
        const uint32_t count = reader.u32();
        uint64_t offset = dataEnd;
        if (flags & 0x1) offset = base + static_cast<int32_t>(reader.u32());
        const bool hasFirstFlags = (flags & 0x4) != 0;
        const uint32_t firstFlags = hasFirstFlags ? reader.u32() : 0;
        TrackIndex& samples = part.samples;
        uint64_t runSize = 0;
        for (uint32_t index = 0; index < count && reader.good(); ++index) {
          const uint32_t duration = flags & 0x100 ? reader.u32() : defaults.duration;
          const uint32_t size = flags & 0x200 ? reader.u32() : defaults.size;
          uint32_t sampleFlags = flags & 0x400 ? reader.u32() : defaults.flags;
          if (index == 0 && hasFirstFlags) sampleFlags = firstFlags;
          const int32_t composition = flags & 0x800 ? static_cast<int32_t>(reader.u32()) : 0;
          samples.durations.push_back(duration);
          samples.sizes.push_back(size);
          samples.compositionOffsets.push_back(composition);
          if (!(sampleFlags & kNonSyncSample)) {
            samples.syncSamples.push_back(static_cast<uint32_t>(samples.sizes.size()));
          }
          runSize += size;
        }
        if (!reader.good() || offset + runSize > file.size) return false;
        if (count > 0) samples.chunks.push_back({offset, count});
        dataEnd = offset + runSize;
      }
      if (!reader.good()) return false;
    }
    if (!sawHeader) return false;
    previousTrafEnd = dataEnd;
    fragment.push_back(std::move(part));
  }
  return true;
}

void append(TrackIndex& track, const FragmentSamples& part) {
  if (part.hasDecodeTime && track.durations.empty()) {
    track.decodeStart = track.decodeEnd = part.decodeTime;
  }
  // A fragment that starts later than the samples before it end: the last
  // of them lasts until it, so every later sample keeps its time.
  if (part.hasDecodeTime && part.decodeTime > track.decodeEnd && !track.durations.empty()) {
    const uint64_t gap = part.decodeTime - track.decodeEnd;
    track.durations.back() += static_cast<uint32_t>(
        std::min<uint64_t>(gap, std::numeric_limits<uint32_t>::max() - track.durations.back()));
    track.decodeEnd = part.decodeTime;
  }
  const auto before = static_cast<uint32_t>(track.sizes.size());
  const TrackIndex& added = part.samples;
  track.sizes.insert(track.sizes.end(), added.sizes.begin(), added.sizes.end());
  track.durations.insert(track.durations.end(), added.durations.begin(), added.durations.end());
  track.compositionOffsets.insert(track.compositionOffsets.end(), added.compositionOffsets.begin(),
                                  added.compositionOffsets.end());
  for (uint32_t number : added.syncSamples) track.syncSamples.push_back(before + number);
  track.chunks.insert(track.chunks.end(), added.chunks.begin(), added.chunks.end());
  for (uint32_t duration : added.durations) track.decodeEnd += duration;
}

Bytes fullBoxStart(int version = 0) {
  Bytes bytes;
  put(bytes, static_cast<uint64_t>(version) << 24, 4);
  return bytes;
}

// The sample tables of one track, in the order a regular file has them.
std::vector<Box> sampleTables(const TrackIndex& track) {
  std::vector<Box> tables;

  Bytes stts = fullBoxStart();
  std::vector<std::pair<uint32_t, uint32_t>> runs;  // count, value
  for (uint32_t duration : track.durations) {
    if (!runs.empty() && runs.back().second == duration)
      ++runs.back().first;
    else
      runs.emplace_back(1, duration);
  }
  put(stts, runs.size(), 4);
  for (auto [count, duration] : runs) {
    put(stts, count, 4);
    put(stts, duration, 4);
  }
  tables.push_back(leaf(fourcc("stts"), std::move(stts)));

  if (track.syncSamples.size() != track.sizes.size()) {
    Bytes stss = fullBoxStart();
    put(stss, track.syncSamples.size(), 4);
    for (uint32_t number : track.syncSamples) put(stss, number, 4);
    tables.push_back(leaf(fourcc("stss"), std::move(stss)));
  }

  const bool anyComposition =
      std::any_of(track.compositionOffsets.begin(), track.compositionOffsets.end(),
                  [](int32_t offset) { return offset != 0; });
  if (anyComposition) {
    const bool negative =
        std::any_of(track.compositionOffsets.begin(), track.compositionOffsets.end(),
                    [](int32_t offset) { return offset < 0; });
    runs.clear();
    for (int32_t offset : track.compositionOffsets) {
      const auto value = static_cast<uint32_t>(offset);
      if (!runs.empty() && runs.back().second == value)
        ++runs.back().first;
      else
        runs.emplace_back(1, value);
    }
    Bytes ctts = fullBoxStart(negative ? 1 : 0);
    put(ctts, runs.size(), 4);
    for (auto [count, offset] : runs) {
      put(ctts, count, 4);
      put(ctts, offset, 4);
    }
    tables.push_back(leaf(fourcc("ctts"), std::move(ctts)));
  }

  Bytes stsc = fullBoxStart();
  runs.clear();  // first chunk, samples per chunk
  for (size_t index = 0; index < track.chunks.size(); ++index) {
    if (runs.empty() || runs.back().second != track.chunks[index].samples) {
      runs.emplace_back(static_cast<uint32_t>(index + 1), track.chunks[index].samples);
    }
  }
  put(stsc, runs.size(), 4);
  for (auto [firstChunk, samples] : runs) {
    put(stsc, firstChunk, 4);
    put(stsc, samples, 4);
    put(stsc, 1, 4);  // the one sample description
  }
  tables.push_back(leaf(fourcc("stsc"), std::move(stsc)));

  Bytes stsz = fullBoxStart();
  put(stsz, 0, 4);  // sizes vary
  put(stsz, track.sizes.size(), 4);
  for (uint32_t size : track.sizes) put(stsz, size, 4);
  tables.push_back(leaf(fourcc("stsz"), std::move(stsz)));

  const bool wide =
      !track.chunks.empty() && track.chunks.back().offset > std::numeric_limits<uint32_t>::max();
  Bytes offsets = fullBoxStart();
  put(offsets, track.chunks.size(), 4);
  for (const auto& chunk : track.chunks) put(offsets, chunk.offset, wide ? 8 : 4);
  tables.push_back(leaf(fourcc(wide ? "co64" : "stco"), std::move(offsets)));
  return tables;
}

// Tables rebuilt from the fragments; other stbl children (sample
// descriptions, sample groups) are kept.
bool listsSamples(uint32_t type) {
  for (uint32_t listing :
       {fourcc("stsd"), fourcc("stts"), fourcc("ctts"), fourcc("stss"), fourcc("stsc"),
        fourcc("stsz"), fourcc("stz2"), fourcc("stco"), fourcc("co64"), fourcc("sdtp")}) {
    if (type == listing) return true;
  }
  return false;
}

struct Edit {
  uint64_t delay = 0;      // empty time before the media, movie timescale
  int64_t mediaStart = 0;  // where presentation begins, media timescale
};

Edit readEdit(Box& trak) {
  Edit edit;
  Box* edts = trak.child(fourcc("edts"));
  Box* elst = edts ? edts->child(fourcc("elst")) : nullptr;
  if (!elst) return edit;
  Reader reader(elst->payload.data(), elst->payload.size());
  const bool wide = (reader.u32() >> 24) == 1;
  const uint32_t count = reader.u32();
  for (uint32_t index = 0; index < count && reader.good(); ++index) {
    const uint64_t duration = wide ? reader.u64() : reader.u32();
    const int64_t mediaTime =
        wide ? static_cast<int64_t>(reader.u64()) : static_cast<int32_t>(reader.u32());
    reader.u32();  // rate
    if (mediaTime == -1) {
      edit.delay += duration;
    } else {
      edit.mediaStart = mediaTime;
      break;
    }
  }
  return reader.good() ? edit : Edit{};
}

// The edit of media that now begins at start (media timescale): what
// began later keeps its place through an empty edit.
Edit shifted(Edit edit, uint64_t start, uint32_t movieTimescale, uint32_t mediaTimescale) {
  const int64_t mediaStart = edit.mediaStart - static_cast<int64_t>(start);
  if (mediaStart >= 0) {
    edit.mediaStart = mediaStart;
  } else {
    edit.delay += static_cast<uint64_t>(
        av_rescale_rnd(-mediaStart, movieTimescale, mediaTimescale, AV_ROUND_NEAR_INF));
    edit.mediaStart = 0;
  }
  return edit;
}

Box editBox(const Edit& edit, uint64_t segment) {
  const bool wide = edit.delay > std::numeric_limits<uint32_t>::max() ||
                    segment > std::numeric_limits<uint32_t>::max() ||
                    edit.mediaStart > std::numeric_limits<int32_t>::max();
  const int size = wide ? 8 : 4;
  Bytes elst = fullBoxStart(wide ? 1 : 0);
  put(elst, edit.delay > 0 ? 2 : 1, 4);
  if (edit.delay > 0) {
    put(elst, edit.delay, size);
    put(elst, static_cast<uint64_t>(-1), size);
    put(elst, 0x10000, 4);
  }
  put(elst, segment, size);
  put(elst, static_cast<uint64_t>(edit.mediaStart), size);
  put(elst, 0x10000, 4);
  Box edts;
  edts.type = fourcc("edts");
  edts.container = true;
  edts.children.push_back(leaf(fourcc("elst"), std::move(elst)));
  return edts;
}

// Rewrites one trak for its indexed samples; its presentation length in the
// movie's timescale, or none when the trak is malformed.
std::optional<uint64_t> completeTrack(Box& trak, const std::map<uint32_t, TrackIndex>& tracks,
                                      uint32_t movieTimescale) {
  Box* tkhd = trak.child(fourcc("tkhd"));
  Box* mdia = trak.child(fourcc("mdia"));
  Box* mdhd = mdia ? mdia->child(fourcc("mdhd")) : nullptr;
  Box* minf = mdia ? mdia->child(fourcc("minf")) : nullptr;
  Box* stbl = minf ? minf->child(fourcc("stbl")) : nullptr;
  if (!tkhd || !mdhd || !stbl) return std::nullopt;
  TimedHeader trackHeader(*tkhd, 8);
  TimedHeader mediaHeader(*mdhd, 4);
  if (!trackHeader.valid() || !mediaHeader.valid() || mediaHeader.field() == 0) {
    return std::nullopt;
  }
  static const TrackIndex kEmpty;
  const auto found = tracks.find(trackHeader.field());
  const TrackIndex& index = found == tracks.end() ? kEmpty : found->second;

  const Edit edit = shifted(readEdit(trak), index.decodeStart, movieTimescale, mediaHeader.field());
  const auto media = static_cast<int64_t>(index.decodeEnd - index.decodeStart);
  const int64_t presented = std::max<int64_t>(0, media - edit.mediaStart);
  const auto segment = static_cast<uint64_t>(
      av_rescale_rnd(presented, movieTimescale, mediaHeader.field(), AV_ROUND_UP));
  mediaHeader.setDuration(static_cast<uint64_t>(media));
  trackHeader.setDuration(edit.delay + segment);

  std::vector<Box> children;
  for (Box& child : trak.children) {
    if (child.type == fourcc("edts")) continue;
    children.push_back(std::move(child));
    if (children.back().type == fourcc("tkhd")) children.push_back(editBox(edit, segment));
  }
  trak.children = std::move(children);
  // Re-find: the children moved.
  stbl = trak.child(fourcc("mdia"))->child(fourcc("minf"))->child(fourcc("stbl"));

  std::vector<Box> tables;
  for (Box& table : stbl->children) {
    if (table.type == fourcc("stsd")) {
      tables.push_back(std::move(table));
      for (Box& filled : sampleTables(index)) tables.push_back(std::move(filled));
    }
  }
  for (Box& table : stbl->children) {
    if (!listsSamples(table.type)) tables.push_back(std::move(table));
  }
  if (tables.empty() || tables.front().type != fourcc("stsd")) return std::nullopt;
  stbl->children = std::move(tables);
  return edit.delay + segment;
}

platform::Error failure(const std::string& reason) {
  return {"FragmentedMp4", -1, reason};
}

}  // namespace

ssize_t FileAccess::readAt(void* data, size_t bytes, uint64_t offset) {
  return pread(descriptor_, data, bytes, static_cast<off_t>(offset));
}

ssize_t FileAccess::writeAt(const void* data, size_t bytes, uint64_t offset) {
  return pwrite(descriptor_, data, bytes, static_cast<off_t>(offset));
}

int FileAccess::syncData() {
  return fdatasync(descriptor_);
}

platform::Result<void> defragmentMp4(FileAccess& access) {
  struct stat status {};
  if (fstat(access.descriptor(), &status) != 0) {
    return failure(strerror(errno));
  }
  const MediaFile file{access, static_cast<uint64_t>(status.st_size)};

  std::optional<TopBox> moovPlace;
  Box moov;
  std::map<uint32_t, TrackIndex> tracks;
  for (uint64_t offset = 0; offset < file.size;) {
    const std::optional<TopBox> top = readTopBox(file, offset);
    if (!top) break;  // a cut-off last box: the fragments before it are whole
    const bool isMoov = top->type == fourcc("moov") && !moovPlace;
    const bool isMoof = top->type == fourcc("moof") && moovPlace;
    if (isMoov || isMoof) {
      if (top->size > kMaxHeaderBoxSize) {
        return failure("oversized header box");
      }
      Bytes bytes(top->size);
      std::vector<Box> parsed;
      if (!file.read(top->offset, bytes.data(), bytes.size()) ||
          !parseBoxes(bytes.data(), bytes.size(), parsed) || parsed.size() != 1) {
        return failure("unreadable header box");
      }
      if (isMoov) {
        moovPlace = top;
        moov = std::move(parsed.front());
        Box* mvex = moov.child(fourcc("mvex"));
        if (!mvex) {
          return failure("the file is not fragmented");
        }
        for (const Box& trex : mvex->children) {
          if (trex.type != fourcc("trex")) continue;
          Reader reader(trex.payload.data(), trex.payload.size());
          reader.u32();
          const uint32_t track = reader.u32();
          reader.u32();  // sample description
          TrackDefaults defaults{reader.u32(), reader.u32(), reader.u32()};
          if (reader.good()) tracks[track].defaults = defaults;
        }
      } else {
        std::vector<FragmentSamples> fragment;
        if (!parseFragment(parsed.front(), top->offset, file, tracks, fragment)) break;
        for (const FragmentSamples& part : fragment) append(tracks[part.track], part);
      }
    }
    offset += top->size;
  }
  if (!moovPlace) {
    return failure("no moov box");
  }
  // The early moov's place must hold a free box header and an mdat header.
  constexpr uint64_t kMdatHeader = 16;
  if (moovPlace->size < 8 + kMdatHeader) {
    return failure("moov box too small");
  }

  Box* mvhd = moov.child(fourcc("mvhd"));
  if (!mvhd || !TimedHeader(*mvhd, 4).valid() || TimedHeader(*mvhd, 4).field() == 0) {
    return failure("malformed mvhd box");
  }
  const uint32_t movieTimescale = TimedHeader(*mvhd, 4).field();
  uint64_t movieDuration = 0;
  std::vector<Box> children;
  for (Box& child : moov.children) {
    if (child.type == fourcc("mvex")) continue;
    if (child.type == fourcc("trak")) {
      const std::optional<uint64_t> length = completeTrack(child, tracks, movieTimescale);
      if (!length) {
        return failure("malformed trak box");
      }
      movieDuration = std::max(movieDuration, *length);
    }
    children.push_back(std::move(child));
  }
  moov.children = std::move(children);
  Box* header = moov.child(fourcc("mvhd"));
  TimedHeader(*header, 4).setDuration(movieDuration);

  Bytes complete;
  serialize(moov, complete);
  const uint64_t mdatStart = moovPlace->offset + moovPlace->size - kMdatHeader;
  Bytes place(moovPlace->size, 0);
  patch(place, 0, moovPlace->size - kMdatHeader, 4);
  patch(place, 4, fourcc("free"), 4);
  patch(place, moovPlace->size - kMdatHeader, 1, 4);  // 64-bit size follows
  patch(place, moovPlace->size - kMdatHeader + 4, fourcc("mdat"), 4);
  patch(place, moovPlace->size - kMdatHeader + 8, file.size - mdatStart, 8);
  // The disk may write blocks in any order: the index must be there before
  // the header that points at it, and the finish reports a file on the disk.
  if (!file.write(file.size, complete) || !file.sync() || !file.write(moovPlace->offset, place) ||
      !file.sync()) {
    return failure(strerror(errno));
  }
  return {};
}

}  // namespace qc::linux_desktop
