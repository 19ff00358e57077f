#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qc::linux_desktop {

// The bytes of MPEG-4 boxes, written and patched big-endian.
using Bytes = std::vector<uint8_t>;

constexpr uint32_t fourcc(const char (&name)[5]) {
  return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 |
         uint32_t(uint8_t(name[2])) << 8 | uint32_t(uint8_t(name[3]));
}

inline void put(Bytes& out, uint64_t value, int bytes) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

inline void patch(Bytes& bytes, size_t offset, uint64_t value, int size) {
  for (int index = 0; index < size; ++index) {
    bytes[offset + index] = uint8_t(value >> ((size - 1 - index) * 8));
  }
}

// A box written in place: its size is patched in when it goes out of scope,
// once its contents (fields and child boxes) follow its header in out. It
// must go out of scope before out is moved or returned.
class BoxWriter {
 public:
  BoxWriter(Bytes& out, const char (&type)[5]) : out_(out), start_(out.size()) {
    put(out_, 0, 4);
    put(out_, fourcc(type), 4);
  }
  // A full box: version and flags follow the header.
  BoxWriter(Bytes& out, const char (&type)[5], uint8_t version, uint32_t flags)
      : BoxWriter(out, type) {
    put(out_, uint64_t(version) << 24 | (flags & 0xffffff), 4);
  }
  ~BoxWriter() { patch(out_, start_, out_.size() - start_, 4); }
  BoxWriter(const BoxWriter&) = delete;
  BoxWriter& operator=(const BoxWriter&) = delete;

 private:
  Bytes& out_;
  const size_t start_;
};

}  // namespace qc::linux_desktop
