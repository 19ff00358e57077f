#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/recordable_content.h"
#include "platform/result.h"
#include "platform/screens.h"

struct wl_display;
struct wl_output;
struct wl_registry;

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

// The outputs of a connection, bound on it for a client that goes on to use
// them; their proxies live as long as this.
class BoundOutputs {
 public:
  // Any other global the registry announces, for the client to bind.
  using OtherGlobal = std::function<void(wl_registry* registry, uint32_t name,
                                         const char* interface, uint32_t version)>;
  // Two round trips on display.
  static platform::Result<std::unique_ptr<BoundOutputs>> bind(wl_display* display,
                                                              OtherGlobal otherGlobal = nullptr);
  // Only bind() makes one.
  struct Objects;
  explicit BoundOutputs(std::unique_ptr<Objects> objects);
  ~BoundOutputs();
  BoundOutputs(const BoundOutputs&) = delete;
  BoundOutputs& operator=(const BoundOutputs&) = delete;

  // In the order the compositor lists them.
  std::vector<WaylandOutput> outputs() const;
  // The proxy of the output with that id; null when there is none.
  wl_output* proxy(uint32_t id) const;

 private:
  std::unique_ptr<Objects> objects_;
};

// Pixels per point: the mode over the logical size, which also covers
// fractional scales; the integer scale when either is unknown.
double pixelsPerPoint(const WaylandOutput& output);

platform::Screen toScreen(const WaylandOutput& output);
platform::DisplayInfo toDisplayInfo(const WaylandOutput& output);

}  // namespace qc::linux_desktop
