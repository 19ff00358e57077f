#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/recordable_content.h"
#include "platform/result.h"
#include "platform/screens.h"

namespace qc::linux_desktop {

// One output of a Wayland compositor in its global layout: logical
// coordinates, which are our points.
struct WaylandOutput {
  uint32_t id = 0;   // the output's registry name, stable while it exists
  std::string name;  // the compositor's connector name, e.g. "HEADLESS-1"
  int x = 0;
  int y = 0;
  int width = 0;  // logical size
  int height = 0;
  int pixelWidth = 0;  // the current mode
  int pixelHeight = 0;
  int scale = 1;  // wl_output's integer scale
};

// The outputs of the compositor at WAYLAND_DISPLAY, in the order it lists
// them; read in two round trips on a connection of their own.
platform::Result<std::vector<WaylandOutput>> readWaylandOutputs();

// Pixels per point: the mode over the logical size, which also covers
// fractional scales; the integer scale when either is unknown.
double pixelsPerPoint(const WaylandOutput& output);

platform::Screen toScreen(const WaylandOutput& output);
platform::DisplayInfo toDisplayInfo(const WaylandOutput& output);

}  // namespace qc::linux_desktop
