#include "platform/linux/wayland/output_screen_copy.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform/linux/owned_fd.h"
#include "platform/linux/wayland/bounded_roundtrip.h"
#include "platform/linux/wayland/screen_cast_placement.h"
#include "platform/linux/wayland/wayland_errors.h"
#include "platform/linux/wayland/wayland_outputs.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"

namespace qc::linux_desktop {
namespace {

// Version 3 describes every buffer it can fill before it waits for one.
constexpr uint32_t kScreenCopyVersion = 3;

platform::Error noCopy(const std::string& why) {
  return waylandError(WaylandErrorCode::noScreenCopy, "No copy of the shared screen: " + why);
}

std::optional<RawPixelOrder> pixelOrder(uint32_t shmFormat) {
  switch (shmFormat) {
    case WL_SHM_FORMAT_ARGB8888:
    case WL_SHM_FORMAT_XRGB8888:
      return RawPixelOrder::bgrx;
    case WL_SHM_FORMAT_ABGR8888:
    case WL_SHM_FORMAT_XBGR8888:
      return RawPixelOrder::rgbx;
    default:
      return std::nullopt;
  }
}

struct Globals {
  wl_shm* shm = nullptr;
  zwlr_screencopy_manager_v1* manager = nullptr;

  ~Globals() {
    if (manager) zwlr_screencopy_manager_v1_destroy(manager);
    if (shm) wl_shm_destroy(shm);
  }
};

// What the compositor tells of one copy.
struct Copy {
  uint32_t version = 1;
  std::optional<uint32_t> format;  // the first one we read, as wl_shm names it
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t stride = 0;
  bool described = false;  // every buffer it can fill was told
  uint32_t flags = 0;
  bool ready = false;
  bool failed = false;
};

Copy& copyOf(void* data) {
  return *static_cast<Copy*>(data);
}

const zwlr_screencopy_frame_v1_listener kFrameListener = {
    .buffer =
        [](void* data, zwlr_screencopy_frame_v1*, uint32_t format, uint32_t width, uint32_t height,
           uint32_t stride) {
          Copy& copy = copyOf(data);
          if (!copy.format && pixelOrder(format)) {
            copy.format = format;
            copy.width = width;
            copy.height = height;
            copy.stride = stride;
          }
          if (copy.version < 3) copy.described = true;
        },
    .flags = [](void* data, zwlr_screencopy_frame_v1*,
                uint32_t flags) { copyOf(data).flags = flags; },
    .ready = [](void* data, zwlr_screencopy_frame_v1*, uint32_t, uint32_t,
                uint32_t) { copyOf(data).ready = true; },
    .failed = [](void* data, zwlr_screencopy_frame_v1*) { copyOf(data).failed = true; },
    .damage = [](void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t, uint32_t) {},
    .linux_dmabuf = [](void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {},
    .buffer_done = [](void* data, zwlr_screencopy_frame_v1*) { copyOf(data).described = true; },
};

struct Unmapper {
  size_t size;
  void operator()(void* mapped) const { munmap(mapped, size); }
};

// Memory the compositor can copy into, shared through a file of our own.
struct SharedBuffer {
  OwnedFd file;
  std::unique_ptr<void, Unmapper> mapped{nullptr, Unmapper{0}};
  std::unique_ptr<wl_buffer, decltype(&wl_buffer_destroy)> buffer{nullptr, wl_buffer_destroy};
};

platform::Result<SharedBuffer> makeBuffer(wl_shm* shm, const Copy& copy) {
  const size_t size = static_cast<size_t>(copy.stride) * copy.height;
  SharedBuffer shared;
  shared.file = OwnedFd(memfd_create("qc-screen-copy", MFD_CLOEXEC));
  if (!shared.file.valid() || ftruncate(shared.file.get(), static_cast<off_t>(size)) != 0) {
    return noCopy("no shared memory");
  }
  void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, shared.file.get(), 0);
  if (mapped == MAP_FAILED) return noCopy("no shared memory");
  shared.mapped = std::unique_ptr<void, Unmapper>(mapped, Unmapper{size});
  wl_shm_pool* pool = wl_shm_create_pool(shm, shared.file.get(), static_cast<int32_t>(size));
  // The buffer keeps the pool's memory once made.
  shared.buffer.reset(wl_shm_pool_create_buffer(pool, 0, static_cast<int32_t>(copy.width),
                                                static_cast<int32_t>(copy.height),
                                                static_cast<int32_t>(copy.stride), *copy.format));
  wl_shm_pool_destroy(pool);
  return shared;
}

}  // namespace

platform::Result<OutputImage> copyOutputShownBy(const ScreenCastStream& stream,
                                                platform::HostClock& clock, int stopFd) {
  WaylandConnection display(wl_display_connect(nullptr));
  if (!display) return noCopy("cannot connect to the Wayland display");
  Globals globals;
  auto bound = BoundOutputs::bind(display.get(), [&globals](wl_registry* registry, uint32_t name,
                                                            const char* interface,
                                                            uint32_t version) {
    if (std::strcmp(interface, wl_shm_interface.name) == 0) {
      globals.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0) {
      globals.manager = static_cast<zwlr_screencopy_manager_v1*>(
          wl_registry_bind(registry, name, &zwlr_screencopy_manager_v1_interface,
                           std::min(version, kScreenCopyVersion)));
    }
  });
  if (!bound) return noCopy(bound.error().description);
  if (!globals.manager || !globals.shm) return noCopy("the compositor offers no screen copy");
  const std::optional<WaylandOutput> shown = outputShownBy(stream, (*bound)->outputs());
  if (!shown) return noCopy("the screen cast shows no whole output");

  // The cursor is left out, as the portal is asked to leave it out.
  std::unique_ptr<zwlr_screencopy_frame_v1, decltype(&zwlr_screencopy_frame_v1_destroy)> frame(
      zwlr_screencopy_manager_v1_capture_output(globals.manager, 0, (*bound)->proxy(shown->id)),
      zwlr_screencopy_frame_v1_destroy);
  Copy copy;
  copy.version = zwlr_screencopy_frame_v1_get_version(frame.get());
  zwlr_screencopy_frame_v1_add_listener(frame.get(), &kFrameListener, &copy);
  if (!dispatchUntil(
          display.get(), [&copy] { return copy.described || copy.failed; }, stopFd)) {
    return noCopy("the compositor did not answer");
  }
  if (copy.failed || !copy.format || copy.stride < copy.width * 4) {
    return noCopy("the compositor copies the output in no format we read");
  }
  auto shared = makeBuffer(globals.shm, copy);
  if (!shared) return shared.error();
  zwlr_screencopy_frame_v1_copy(frame.get(), shared->buffer.get());
  if (!dispatchUntil(
          display.get(), [&copy] { return copy.ready || copy.failed; }, stopFd) ||
      !copy.ready) {
    return noCopy("the copy failed");
  }

  OutputImage image;
  image.taken = clock.now();
  image.width = static_cast<int>(copy.width);
  image.height = static_cast<int>(copy.height);
  image.bytesPerRow = static_cast<int>(copy.width) * 4;
  image.order = *pixelOrder(*copy.format);
  image.pixels.resize(static_cast<size_t>(image.bytesPerRow) * image.height);
  const bool upsideDown = copy.flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT;
  const auto* from = static_cast<const uint8_t*>(shared->mapped.get());
  for (int row = 0; row < image.height; ++row) {
    const int source = upsideDown ? image.height - 1 - row : row;
    std::memcpy(image.pixels.data() + static_cast<size_t>(row) * image.bytesPerRow,
                from + static_cast<size_t>(source) * copy.stride, image.bytesPerRow);
  }
  return image;
}

}  // namespace qc::linux_desktop
