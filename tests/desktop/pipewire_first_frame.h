#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace qc::test {

// The first video frame a PipeWire node delivers: a bare consumer of the
// portal's remote (fd, node), standing in for the recorder's capture.
struct FirstFrame {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bytes = 0;  // of the frame's first plane
};

// Connects to the node through the remote (the descriptor stays the
// caller's), negotiates raw BGRx/BGRA/RGBx/RGBA in shared memory and waits
// for a frame with data; none when none came within the timeout or the
// stream failed.
std::optional<FirstFrame> waitForFirstFrame(int remoteFd, uint32_t nodeId,
                                            std::chrono::milliseconds timeout);

}  // namespace qc::test
