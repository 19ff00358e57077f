// PipeWire's cursor metadata as another process writes it: positions, the
// picture's pixel orders, and sizes that do not fit the metadata.
#include "platform/linux/wayland/cursor_metadata.h"

#include <gtest/gtest.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/raw.h>

#include <cstring>
#include <vector>

namespace qc::linux_desktop {
namespace {

using Pointer = CursorMetadata::Pointer;

constexpr uint32_t kBitmapOffset = sizeof(spa_meta_cursor);
constexpr uint32_t kPixelsOffset = sizeof(spa_meta_bitmap);

// Metadata of a cursor at 7,9 with hot spot 1,2 and, unless bitmapFormat is
// none, a bitmap of the given header followed by pixels.
struct Written {
  uint32_t id = 1;
  std::optional<uint32_t> bitmapFormat = std::nullopt;
  uint32_t width = 0, height = 0;
  int32_t stride = 0;
  uint32_t pixelsOffset = kPixelsOffset;
  std::vector<uint8_t> pixels = {};
  size_t size = 0;  // 0: just what was written

  std::vector<uint8_t> bytes() const {
    spa_meta_cursor cursor{id, 0, {7, 9}, {1, 2}, bitmapFormat ? kBitmapOffset : 0};
    std::vector<uint8_t> meta(sizeof cursor);
    std::memcpy(meta.data(), &cursor, sizeof cursor);
    if (bitmapFormat) {
      const spa_meta_bitmap bitmap{*bitmapFormat, {width, height}, stride, pixelsOffset};
      meta.resize(meta.size() + sizeof bitmap);
      std::memcpy(meta.data() + kBitmapOffset, &bitmap, sizeof bitmap);
      meta.insert(meta.end(), pixels.begin(), pixels.end());
    }
    if (size) meta.resize(size);
    return meta;
  }
};

struct Case {
  const char* name;
  Written written;
  Pointer pointer;
  std::optional<std::vector<uint32_t>> argb;  // none: no new picture; empty: hidden
};

// A red pixel at half opacity, then an opaque blue one, premultiplied.
const std::vector<uint32_t> kTwoPixels = {0x80800000, 0xff0000ff};

TEST(CursorMetadata, PositionAndPictureAreReadOnlyWhenTheyFit) {
  const Case cases[] = {
      {"not on the stream", {.id = 0}, Pointer::offStream, std::nullopt},
      {"position only", {}, Pointer::at, std::nullopt},
      {"RGBA",
       {.bitmapFormat = SPA_VIDEO_FORMAT_RGBA,
        .width = 2,
        .height = 1,
        .stride = 8,
        .pixels = {0x80, 0, 0, 0x80, 0, 0, 0xff, 0xff}},
       Pointer::at,
       kTwoPixels},
      {"BGRA with a row longer than its pixels",
       {.bitmapFormat = SPA_VIDEO_FORMAT_BGRA,
        .width = 2,
        .height = 1,
        .stride = 12,
        .pixels = {0, 0, 0x80, 0x80, 0xff, 0, 0, 0xff, 9, 9, 9, 9}},
       Pointer::at,
       kTwoPixels},
      {"hidden: a bitmap without data",
       {.bitmapFormat = SPA_VIDEO_FORMAT_RGBA, .width = 24, .height = 24, .pixelsOffset = 0},
       Pointer::at,
       std::vector<uint32_t>{}},
      {"a bitmap format of 0 is no new picture",
       {.bitmapFormat = 0, .width = 2, .height = 1, .pixels = std::vector<uint8_t>(8)},
       Pointer::at,
       std::nullopt},
      {"a picture larger than the metadata",
       {.bitmapFormat = SPA_VIDEO_FORMAT_RGBA,
        .width = 384,
        .height = 384,
        .stride = 384 * 4,
        .pixels = std::vector<uint8_t>(64)},
       Pointer::at,
       std::nullopt},
      {"rows shorter than their pixels",
       {.bitmapFormat = SPA_VIDEO_FORMAT_RGBA,
        .width = 2,
        .height = 2,
        .stride = 4,
        .pixels = std::vector<uint8_t>(16)},
       Pointer::at,
       std::nullopt},
      {"a pixel order that is not 32-bit RGB",
       {.bitmapFormat = SPA_VIDEO_FORMAT_I420,
        .width = 2,
        .height = 1,
        .stride = 8,
        .pixels = std::vector<uint8_t>(8)},
       Pointer::at,
       std::nullopt},
      {"cut short before its position", {.size = 8}, Pointer::offStream, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> meta = c.written.bytes();
    const CursorMetadata read = readCursorMetadata(meta.data(), meta.size());
    EXPECT_EQ(read.pointer, c.pointer);
    if (c.pointer == Pointer::at) {
      EXPECT_EQ(read.x, 7);
      EXPECT_EQ(read.y, 9);
    }
    ASSERT_EQ(read.bitmap.has_value(), c.argb.has_value());
    if (!c.argb) continue;
    EXPECT_EQ(read.bitmap->argb, *c.argb);
    EXPECT_EQ(read.bitmap->isEmpty(), c.argb->empty());
    if (c.argb->empty()) continue;
    EXPECT_EQ(read.bitmap->width, static_cast<int>(c.written.width));
    EXPECT_EQ(read.bitmap->height, static_cast<int>(c.written.height));
    EXPECT_EQ(read.bitmap->hotX, 1);
    EXPECT_EQ(read.bitmap->hotY, 2);
  }
}

}  // namespace
}  // namespace qc::linux_desktop
