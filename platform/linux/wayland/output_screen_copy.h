#pragma once

#include <cstdint>
#include <vector>

#include "platform/clock.h"
#include "platform/linux/wayland/portal_screen_cast.h"
#include "platform/linux/wayland/raw_frame_converter.h"
#include "platform/result.h"

namespace qc::linux_desktop {

// One image of a whole output as the compositor shows it now, without the
// pointer, rows top-down.
struct OutputImage {
  std::vector<uint8_t> pixels;
  int width = 0;  // pixels
  int height = 0;
  int bytesPerRow = 0;
  RawPixelOrder order = RawPixelOrder::bgrx;
  platform::MediaTime taken;  // host clock, once the copy was made

  RawVideoFrame frame() const { return {pixels.data(), width, height, bytesPerRow, order}; }
};

// The output the portal's stream shows (outputShownBy), copied once through
// wlroots' screen-copy protocol, which draws it anew for the copy even when
// nothing on it changes. Fails (noScreenCopy) when the stream shows no whole
// output, the compositor offers no screen copy, or the copy fails; stopFd
// (unless -1) becoming readable ends the wait.
platform::Result<OutputImage> copyOutputShownBy(const ScreenCastStream& stream,
                                                platform::HostClock& clock, int stopFd);

}  // namespace qc::linux_desktop
