#include "platform/linux/media/mp4_layout.h"

#include <algorithm>
#include <limits>
#include <string>

namespace qc::linux_desktop {
namespace {

constexpr uint32_t kMovieTimescale = 1000;
constexpr uint32_t kSyncSampleFlags = 0x02000000;     // depends on no other sample
constexpr uint32_t kNonSyncSampleFlags = 0x01010000;  // depends on others, not a sync sample

void putMatrix(Bytes& out) {
  for (uint32_t value : {0x10000u, 0u, 0u, 0u, 0x10000u, 0u, 0u, 0u, 0x40000000u})
    put(out, value, 4);
}

void putZeros(Bytes& out, size_t count) {
  out.insert(out.end(), count, 0);
}

// A 32-bit duration; one too long for it is unknown (all ones).
void putDuration(Bytes& out, int64_t duration) {
  put(out, std::clamp<int64_t>(duration, 0, std::numeric_limits<uint32_t>::max()), 4);
}

// The track's presentation from time 0 of the recording to the end of its
// media, in the movie's timescale: the edit list's length.
int64_t presentationEnd(const Mp4TrackFormat& track, int64_t mediaEnd) {
  const int64_t end = std::max<int64_t>(0, track.firstDecodeTime + mediaEnd);
  return (end * kMovieTimescale + track.timescale - 1) / track.timescale;
}

void movieHeaderBox(Bytes& out, uint32_t nextTrackId, int64_t duration) {
  BoxWriter mvhd(out, "mvhd", 0, 0);
  putZeros(out, 8);  // creation and modification times
  put(out, kMovieTimescale, 4);
  putDuration(out, duration);
  put(out, 0x10000, 4);
  put(out, 0x100, 2);
  putZeros(out, 10);
  putMatrix(out);
  putZeros(out, 24);
  put(out, nextTrackId, 4);
}

void editList(Bytes& out, const Mp4TrackFormat& track) {
  const int64_t trackStart = track.firstDecodeTime;
  BoxWriter edts(out, "edts");
  BoxWriter elst(out, "elst", 0, 0);
  const bool delayed = trackStart > 0;
  put(out, delayed ? 2 : 1, 4);
  if (delayed) {
    put(out, static_cast<uint64_t>(trackStart) * kMovieTimescale / track.timescale, 4);
    put(out, 0xffffffff, 4);  // empty
    put(out, 0x10000, 4);
  }
  put(out, 0, 4);  // to the end of the media
  put(out, static_cast<uint64_t>(delayed ? 0 : -trackStart), 4);
  put(out, 0x10000, 4);
}

void handler(Bytes& out, bool video) {
  BoxWriter hdlr(out, "hdlr", 0, 0);
  put(out, 0, 4);
  put(out, fourcc(video ? "vide" : "soun"), 4);
  putZeros(out, 12);
  const char* name = video ? "VideoHandler" : "SoundHandler";
  out.insert(out.end(), name, name + std::char_traits<char>::length(name) + 1);
}

void emptySampleTables(Bytes& out, const Mp4TrackFormat& track) {
  BoxWriter stbl(out, "stbl");
  {
    BoxWriter stsd(out, "stsd", 0, 0);
    put(out, 1, 4);
    out.insert(out.end(), track.sampleEntry.begin(), track.sampleEntry.end());
  }
  // No entries: the fragments hold the samples.
  {
    BoxWriter stts(out, "stts", 0, 0);
    put(out, 0, 4);
  }
  {
    BoxWriter stsc(out, "stsc", 0, 0);
    put(out, 0, 4);
  }
  {
    BoxWriter stsz(out, "stsz", 0, 0);
    putZeros(out, 8);
  }
  BoxWriter stco(out, "stco", 0, 0);
  put(out, 0, 4);
}

void trackBox(Bytes& out, const Mp4TrackFormat& track, uint32_t trackId, int64_t mediaEnd) {
  const bool video = track.kind == Mp4TrackFormat::Kind::video;
  BoxWriter trak(out, "trak");
  {
    BoxWriter tkhd(out, "tkhd", 0, 3);  // enabled, in the movie
    putZeros(out, 8);
    put(out, trackId, 4);
    putZeros(out, 4);
    putDuration(out, presentationEnd(track, mediaEnd));
    putZeros(out, 8);
    put(out, 0, 2);              // layer
    put(out, video ? 0 : 1, 2);  // alternate group
    put(out, video ? 0 : 0x100, 2);
    putZeros(out, 2);
    putMatrix(out);
    put(out, uint64_t(track.width) << 16, 4);
    put(out, uint64_t(track.height) << 16, 4);
  }
  editList(out, track);
  BoxWriter mdia(out, "mdia");
  {
    BoxWriter mdhd(out, "mdhd", 0, 0);
    putZeros(out, 8);
    put(out, track.timescale, 4);
    putDuration(out, mediaEnd);
    put(out, 0x55c4, 2);  // "und"
    put(out, 0, 2);
  }
  handler(out, video);
  BoxWriter minf(out, "minf");
  if (video) {
    BoxWriter vmhd(out, "vmhd", 0, 1);
    putZeros(out, 8);
  } else {
    BoxWriter smhd(out, "smhd", 0, 0);
    putZeros(out, 4);
  }
  {
    BoxWriter dinf(out, "dinf");
    BoxWriter dref(out, "dref", 0, 0);
    put(out, 1, 4);
    BoxWriter url(out, "url ", 0, 1);  // the media is in this file
  }
  emptySampleTables(out, track);
}

void putSampleFields(Bytes& out, const Mp4Sample& sample, bool compositionOffsets) {
  put(out, static_cast<uint64_t>(sample.duration), 4);
  put(out, sample.data.size(), 4);
  put(out, sample.sync ? kSyncSampleFlags : kNonSyncSampleFlags, 4);
  if (compositionOffsets) {
    put(out,
        static_cast<uint32_t>(static_cast<int32_t>(sample.presentationTime - sample.decodeTime)),
        4);
  }
}

}  // namespace

Bytes fragmentedMovieHeader(const std::vector<Mp4TrackFormat>& tracks,
                            const std::vector<int64_t>& mediaEnds) {
  int64_t movieDuration = 0;
  for (size_t index = 0; index < tracks.size(); ++index) {
    movieDuration = std::max(movieDuration, presentationEnd(tracks[index], mediaEnds.at(index)));
  }
  Bytes out;
  {
    BoxWriter ftyp(out, "ftyp");
    put(out, fourcc("iso5"), 4);
    put(out, 512, 4);
    for (const char* brand : {"iso5", "iso6", "mp41"}) out.insert(out.end(), brand, brand + 4);
  }
  {
    BoxWriter moov(out, "moov");
    movieHeaderBox(out, static_cast<uint32_t>(tracks.size() + 1), movieDuration);
    for (size_t index = 0; index < tracks.size(); ++index) {
      trackBox(out, tracks[index], static_cast<uint32_t>(index + 1), mediaEnds[index]);
    }
    BoxWriter mvex(out, "mvex");
    {
      BoxWriter mehd(out, "mehd", 0, 0);
      putDuration(out, movieDuration);
    }
    for (size_t index = 0; index < tracks.size(); ++index) {
      BoxWriter trex(out, "trex", 0, 0);
      put(out, index + 1, 4);
      put(out, 1, 4);  // the sample description
      putZeros(out, 12);
    }
  }  // the boxes' sizes are patched in here, before out is handed back
  return out;
}

Bytes movieFragment(uint32_t sequenceNumber, const std::vector<Mp4TrackRun>& runs) {
  Bytes out;
  std::vector<size_t> dataOffsetFields;
  {
    BoxWriter moof(out, "moof");
    {
      BoxWriter mfhd(out, "mfhd", 0, 0);
      put(out, sequenceNumber, 4);
    }
    for (const Mp4TrackRun& run : runs) {
      BoxWriter traf(out, "traf");
      {
        BoxWriter tfhd(out, "tfhd", 0, 0x020000);  // data offsets count from the moof
        put(out, run.trackId, 4);
      }
      {
        BoxWriter tfdt(out, "tfdt", 1, 0);
        put(out,
            static_cast<uint64_t>(run.samples.front().decodeTime - run.format->firstDecodeTime), 8);
      }
      const bool compositionOffsets = std::any_of(
          run.samples.begin(), run.samples.end(),
          [](const Mp4Sample& sample) { return sample.presentationTime != sample.decodeTime; });
      // Data offset, and each sample's duration, size and flags (and
      // composition offset, signed in version 1).
      BoxWriter trun(out, "trun", compositionOffsets ? 1 : 0,
                     0x000701 | (compositionOffsets ? 0x800 : 0));
      put(out, run.samples.size(), 4);
      dataOffsetFields.push_back(out.size());
      put(out, 0, 4);
      for (const Mp4Sample& sample : run.samples) putSampleFields(out, sample, compositionOffsets);
    }
  }
  size_t dataSize = 0;
  for (const Mp4TrackRun& run : runs) {
    for (const Mp4Sample& sample : run.samples) dataSize += sample.data.size();
  }
  put(out, 8 + dataSize, 4);
  put(out, fourcc("mdat"), 4);
  for (size_t index = 0; index < runs.size(); ++index) {
    patch(out, dataOffsetFields[index], out.size(), 4);
    for (const Mp4Sample& sample : runs[index].samples) {
      out.insert(out.end(), sample.data.begin(), sample.data.end());
    }
  }
  return out;
}

namespace {

// The fields every sample entry starts with.
void sampleEntryStart(Bytes& out) {
  putZeros(out, 6);
  put(out, 1, 2);  // data_reference_index
}

void writeHevcSampleEntry(Bytes& out, uint32_t width, uint32_t height,
                          const Bytes& configurationRecord) {
  BoxWriter hvc1(out, "hvc1");
  sampleEntryStart(out);
  putZeros(out, 16);
  put(out, width, 2);
  put(out, height, 2);
  put(out, 0x00480000, 4);  // 72 dpi
  put(out, 0x00480000, 4);
  putZeros(out, 4);
  put(out, 1, 2);  // frame_count
  putZeros(out, 32);
  put(out, 0x18, 2);    // depth
  put(out, 0xffff, 2);  // pre_defined -1
  {
    BoxWriter hvcC(out, "hvcC");
    out.insert(out.end(), configurationRecord.begin(), configurationRecord.end());
  }
  // BT.709 primaries, transfer and matrix, limited range: as the encoder is told.
  BoxWriter colr(out, "colr");
  put(out, fourcc("nclx"), 4);
  put(out, 1, 2);
  put(out, 1, 2);
  put(out, 1, 2);
  put(out, 0, 1);
}

// An MPEG-4 descriptor: tag, size (one byte: these are small), contents.
void descriptor(Bytes& out, uint8_t tag, const Bytes& contents) {
  put(out, tag, 1);
  put(out, contents.size(), 1);
  out.insert(out.end(), contents.begin(), contents.end());
}

void writeAacSampleEntry(Bytes& out, uint32_t sampleRate, uint16_t channels,
                         const Bytes& audioSpecificConfig, uint32_t bitRate) {
  BoxWriter mp4a(out, "mp4a");
  sampleEntryStart(out);
  putZeros(out, 8);
  put(out, channels, 2);
  put(out, 16, 2);  // sample size
  putZeros(out, 4);
  put(out, uint64_t(sampleRate) << 16, 4);

  Bytes decoderConfig;
  put(decoderConfig, 0x40, 1);     // MPEG-4 audio
  put(decoderConfig, 0x15, 1);     // an audio stream
  put(decoderConfig, 0, 3);        // buffer size unknown
  put(decoderConfig, bitRate, 4);  // maximum
  put(decoderConfig, bitRate, 4);  // average
  descriptor(decoderConfig, 5, audioSpecificConfig);
  Bytes elementaryStream;
  put(elementaryStream, 0, 2);  // ES_ID
  put(elementaryStream, 0, 1);  // no dependencies, URL or OCR stream
  descriptor(elementaryStream, 4, decoderConfig);
  descriptor(elementaryStream, 6, Bytes{2});  // SL config: predefined for MP4
  BoxWriter esds(out, "esds", 0, 0);
  descriptor(out, 3, elementaryStream);
}

}  // namespace

Bytes hevcSampleEntry(uint32_t width, uint32_t height, const Bytes& configurationRecord) {
  Bytes out;
  writeHevcSampleEntry(out, width, height, configurationRecord);
  return out;
}

Bytes aacSampleEntry(uint32_t sampleRate, uint16_t channels, const Bytes& audioSpecificConfig,
                     uint32_t bitRate) {
  Bytes out;
  writeAacSampleEntry(out, sampleRate, channels, audioSpecificConfig, bitRate);
  return out;
}

}  // namespace qc::linux_desktop
