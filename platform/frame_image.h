#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qc::platform {

// One BGRA image. Shared by reference counting (std::shared_ptr): a sample,
// the engine's kept last image and the writer's queue may all hold the same
// buffer; a backend's pool gets it back when the last reference drops.
struct FrameImage {
  int width = 0;
  int height = 0;
  int bytesPerRow = 0;
  std::vector<uint8_t> bytes;  // height * bytesPerRow, B,G,R,X per pixel
};

}  // namespace qc::platform
