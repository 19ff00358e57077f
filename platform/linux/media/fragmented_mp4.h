#pragma once

#include "platform/result.h"

namespace qc::linux_desktop {

// Turns a fragmented MPEG-4 file (ftyp, a moov with mvex, then moof/mdat
// pairs) into a regular one in place, without moving any media data: a
// complete moov indexing every sample of the complete fragments is appended,
// then the early moov becomes a free box followed by the header of one mdat
// that spans all fragments (their moof boxes become opaque bytes inside it).
// The early moov supplies the sample descriptions, timescales and edit lists.
//
// The file is read and written through descriptor only (pread/pwrite). Until
// the last write, which rewrites the early moov in one call, the file stays a
// valid fragmented file. Fails when the file is not in that form or a read
// or write fails.
platform::Result<void> defragmentMp4(int descriptor);

}  // namespace qc::linux_desktop
