#pragma once

#include <memory>

#include "platform/linux/media/codec_services.h"
#include "platform/media_writer.h"

namespace qc::linux_desktop {

// Writers of MPEG-4 files: HEVC from libx265 (or an encoder in hardware),
// AAC from FFmpeg's codec library, reached through codecs. A writer
// refuses a path where a file already exists: no recording is overwritten.
// Without sound the file still has its AAC track: gaps in the audio (none at
// all, or a jump forward in time of more than one AAC frame) become silence,
// and at the finish the audio is padded with silence to the end of the video.
// FFmpeg's own log is silenced: failures come back as error values, and
// standard error carries only the program's lines.
std::unique_ptr<platform::MediaWriters> makeMp4MediaWriters(
    std::shared_ptr<CodecServicesAccess> codecs);

}  // namespace qc::linux_desktop
