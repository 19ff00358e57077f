#include "platform/linux/wayland/wayland_outputs.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <memory>

#include "platform/linux/wayland/bounded_roundtrip.h"
#include "platform/linux/wayland/wayland_errors.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace qc::linux_desktop {
namespace {

// wl_output 4 names the output itself; xdg-output 2 does so for older ones.
constexpr uint32_t kOutputVersion = 4;
constexpr uint32_t kXdgOutputManagerVersion = 3;

// The protocol objects of one output and what they told; destroyed with it.
struct OutputObjects {
  WaylandOutput facts;
  wl_output* output = nullptr;
  zxdg_output_v1* xdgOutput = nullptr;
  bool logicalKnown = false;

  OutputObjects() = default;
  OutputObjects(const OutputObjects&) = delete;
  OutputObjects& operator=(const OutputObjects&) = delete;
  ~OutputObjects() {
    if (xdgOutput) zxdg_output_v1_destroy(xdgOutput);
    if (output) wl_output_destroy(output);
  }
};

void onGeometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t,
                const char*, const char*, int32_t) {
  auto* objects = static_cast<OutputObjects*>(data);
  // Only a fallback: xdg-output's logical position is the one in the layout.
  if (!objects->logicalKnown) {
    objects->facts.x = x;
    objects->facts.y = y;
  }
}

void onMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
  if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
  auto* objects = static_cast<OutputObjects*>(data);
  objects->facts.pixelWidth = width;
  objects->facts.pixelHeight = height;
}

void onOutputDone(void*, wl_output*) {}

void onScale(void* data, wl_output*, int32_t factor) {
  static_cast<OutputObjects*>(data)->facts.scale = std::max(factor, 1);
}

void onOutputName(void* data, wl_output*, const char* name) {
  static_cast<OutputObjects*>(data)->facts.name = name;
}

void onOutputDescription(void*, wl_output*, const char*) {}

const wl_output_listener kOutputListener = {onGeometry, onMode,       onOutputDone,
                                            onScale,    onOutputName, onOutputDescription};

void onLogicalPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
  auto* objects = static_cast<OutputObjects*>(data);
  objects->logicalKnown = true;
  objects->facts.x = x;
  objects->facts.y = y;
}

void onLogicalSize(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
  auto* objects = static_cast<OutputObjects*>(data);
  objects->facts.width = width;
  objects->facts.height = height;
}

void onXdgDone(void*, zxdg_output_v1*) {}

void onXdgName(void* data, zxdg_output_v1*, const char* name) {
  auto* objects = static_cast<OutputObjects*>(data);
  if (objects->facts.name.empty()) objects->facts.name = name;
}

void onXdgDescription(void*, zxdg_output_v1*, const char*) {}

const zxdg_output_v1_listener kXdgOutputListener = {onLogicalPosition, onLogicalSize, onXdgDone,
                                                    onXdgName, onXdgDescription};

}  // namespace

struct BoundOutputs::Objects {
  std::list<OutputObjects> outputs;  // stable addresses for the listeners
  zxdg_output_manager_v1* xdgOutputManager = nullptr;
  OtherGlobal otherGlobal;  // while the registry is listened to

  ~Objects() {
    if (xdgOutputManager) zxdg_output_manager_v1_destroy(xdgOutputManager);
  }
};

namespace {

void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
              uint32_t version) {
  auto* state = static_cast<BoundOutputs::Objects*>(data);
  if (std::strcmp(interface, wl_output_interface.name) == 0 && version >= 2) {
    OutputObjects& objects = state->outputs.emplace_back();
    objects.facts.id = name;
    objects.output = static_cast<wl_output*>(
        wl_registry_bind(registry, name, &wl_output_interface, std::min(version, kOutputVersion)));
    wl_output_add_listener(objects.output, &kOutputListener, &objects);
  } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
    state->xdgOutputManager = static_cast<zxdg_output_manager_v1*>(
        wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface,
                         std::min(version, kXdgOutputManagerVersion)));
  } else if (state->otherGlobal) {
    state->otherGlobal(registry, name, interface, version);
  }
}

void onGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

}  // namespace

platform::Result<std::vector<WaylandOutput>> readWaylandOutputs() {
  WaylandConnection display(wl_display_connect(nullptr));
  if (!display) {
    return waylandError(WaylandErrorCode::noCompositor, "Cannot connect to the Wayland display");
  }
  auto bound = BoundOutputs::bind(display.get());
  if (!bound) return bound.error();
  return (*bound)->outputs();
}

platform::Result<std::unique_ptr<BoundOutputs>> BoundOutputs::bind(wl_display* display,
                                                                   OtherGlobal otherGlobal) {
  auto state = std::make_unique<Objects>();
  state->otherGlobal = std::move(otherGlobal);
  const auto noAnswer = [] {
    return waylandError(WaylandErrorCode::noCompositor,
                        "The Wayland compositor went away or does not answer");
  };
  std::unique_ptr<wl_registry, decltype(&wl_registry_destroy)> registry(
      wl_display_get_registry(display), wl_registry_destroy);
  wl_registry_add_listener(registry.get(), &kRegistryListener, state.get());
  // The globals first, then what the bound outputs tell.
  if (!boundedRoundtrip(display)) return noAnswer();
  if (state->xdgOutputManager) {
    for (OutputObjects& objects : state->outputs) {
      objects.xdgOutput =
          zxdg_output_manager_v1_get_xdg_output(state->xdgOutputManager, objects.output);
      zxdg_output_v1_add_listener(objects.xdgOutput, &kXdgOutputListener, &objects);
    }
  }
  if (!boundedRoundtrip(display)) return noAnswer();
  state->otherGlobal = nullptr;  // the registry goes, and with it any news
  return std::make_unique<BoundOutputs>(std::move(state));
}

BoundOutputs::BoundOutputs(std::unique_ptr<Objects> objects) : objects_(std::move(objects)) {}

BoundOutputs::~BoundOutputs() = default;

std::vector<WaylandOutput> BoundOutputs::outputs() const {
  std::vector<WaylandOutput> outputs;
  for (const OutputObjects& objects : objects_->outputs) {
    WaylandOutput facts = objects.facts;
    // Without xdg-output the logical size is the mode at the integer scale.
    if (facts.width <= 0 || facts.height <= 0) {
      facts.width = facts.pixelWidth / facts.scale;
      facts.height = facts.pixelHeight / facts.scale;
    }
    outputs.push_back(facts);
  }
  return outputs;
}

wl_output* BoundOutputs::proxy(uint32_t id) const {
  for (const OutputObjects& objects : objects_->outputs) {
    if (objects.facts.id == id) return objects.output;
  }
  return nullptr;
}

double pixelsPerPoint(const WaylandOutput& output) {
  if (output.width > 0 && output.pixelWidth > 0) {
    return static_cast<double>(output.pixelWidth) / output.width;
  }
  return output.scale;
}

platform::Screen toScreen(const WaylandOutput& output) {
  return {{static_cast<double>(output.x), static_cast<double>(output.y),
           static_cast<double>(output.width), static_cast<double>(output.height)},
          output.id,
          pixelsPerPoint(output)};
}

platform::DisplayInfo toDisplayInfo(const WaylandOutput& output) {
  return {output.id, output.width, output.height};
}

}  // namespace qc::linux_desktop
