#pragma once

#include <memory>

#include "platform/asset_writer.h"

namespace qc::linux_desktop {

// Writers of MPEG-4 files with FFmpeg's libraries (HEVC + AAC). A writer
// refuses a path where a file already exists: no recording is overwritten.
// Without sound the file still has its AAC track: gaps in the audio (none at
// all, or a jump forward in time of more than one AAC frame) become silence,
// and at the finish the audio is padded with silence to the end of the video.
// FFmpeg's own log is silenced: failures come back as error values, and
// standard error carries only the program's lines.
std::unique_ptr<platform::AssetWriterFactory> makeFfmpegAssetWriters();

}  // namespace qc::linux_desktop
