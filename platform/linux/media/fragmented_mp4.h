#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "platform/result.h"

namespace qc::linux_desktop {

// Reads, writes and data syncs of one open file at given offsets, as the
// system calls do them (the result of pread, pwrite, fdatasync). A test
// overrides them to watch their order.
class FileAccess {
 public:
  explicit FileAccess(int descriptor) : descriptor_(descriptor) {}
  virtual ~FileAccess() = default;

  int descriptor() const { return descriptor_; }
  virtual ssize_t readAt(void* data, size_t bytes, uint64_t offset);
  virtual ssize_t writeAt(const void* data, size_t bytes, uint64_t offset);
  virtual int syncData();

 private:
  int descriptor_;
};

// Turns a fragmented MPEG-4 file (ftyp, a moov with mvex, then moof/mdat
// pairs) into a regular one in place, without moving any media data: a
// complete moov indexing every sample of the complete fragments is appended,
// then the early moov becomes a free box followed by the header of one mdat
// that spans all fragments (their moof boxes become opaque bytes inside it).
// The early moov supplies the sample descriptions, timescales and edit lists;
// a track whose first fragment starts later than 0 keeps its place by an
// empty edit.
//
// Until the last write, which rewrites the early moov in one call, the file
// stays a valid fragmented file. The appended moov reaches the disk before
// that write, and the file is synced again after it: a power cut leaves the
// fragmented file or the regular one, never a header that points at an index
// the disk does not hold. Fails when the file is not in that form or a read,
// write or sync fails.
platform::Result<void> defragmentMp4(FileAccess& file);

}  // namespace qc::linux_desktop
