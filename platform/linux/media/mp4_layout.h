#pragma once

#include <cstdint>
#include <vector>

#include "platform/linux/media/mp4_bytes.h"

namespace qc::linux_desktop {

// One track of a fragmented MPEG-4 file as its header describes it.
struct Mp4TrackFormat {
  enum class Kind { video, audio };
  Kind kind = Kind::video;
  uint32_t timescale = 0;  // of the track's times
  // The decode time of the track's first sample: time 0 of the recording
  // less the encoder's delay (audio encoders prime with samples before 0).
  int64_t firstDecodeTime = 0;
  uint32_t width = 0;  // video only, in pixels
  uint32_t height = 0;
  Bytes sampleEntry;  // the sample description (an hvc1 or mp4a box)
};

// One encoded sample, timed in its track's timescale.
struct Mp4Sample {
  Bytes data;
  int64_t decodeTime = 0;
  int64_t presentationTime = 0;
  int64_t duration = 0;
  bool sync = true;
};

// The samples of one track in one fragment, in decode order.
struct Mp4TrackRun {
  uint32_t trackId = 0;
  const Mp4TrackFormat* format = nullptr;
  std::vector<Mp4Sample> samples;
};

// The ftyp and a moov that describes the tracks (ids 1, 2, ... in order) and
// announces fragments: no samples, and an edit list per track that starts
// its presentation at time 0 of the recording (a priming before it is
// skipped, a later first sample is preceded by an empty edit). Its durations
// (mvhd, tkhd, mdhd, and the mehd of the whole movie) tell how far the
// fragments reach, so that a reader of the header alone knows the length of a
// recording cut short: mediaEnds[i] is how much media of track i they hold, in
// its timescale. The header's size does not depend on them, so it is
// rewritten in place as fragments follow.
Bytes fragmentedMovieHeader(const std::vector<Mp4TrackFormat>& tracks,
                            const std::vector<int64_t>& mediaEnds);

// One fragment: a moof with a traf per run (none empty), then the mdat of
// their samples.
Bytes movieFragment(uint32_t sequenceNumber, const std::vector<Mp4TrackRun>& runs);

// Sample descriptions.
Bytes hevcSampleEntry(uint32_t width, uint32_t height, const Bytes& configurationRecord);
Bytes aacSampleEntry(uint32_t sampleRate, uint16_t channels, const Bytes& audioSpecificConfig,
                     uint32_t bitRate);

}  // namespace qc::linux_desktop
