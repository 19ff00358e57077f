// A fullscreen Wayland window that shows a cursor of the theme while the
// pointer is over it, as toolkits set one on pointer enter.
// Usage: wayland_cursor_window CURSOR
// CURSOR is a theme cursor name ("hand2"); the theme is XCURSOR_THEME at
// XCURSOR_SIZE, else the default theme at 24. Prints "ready" once the
// compositor has shown the window, and "entered" each time the pointer
// entered it and the cursor was set.
#include <wayland-client.h>
#include <wayland-cursor.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "xdg-shell-client-protocol.h"

namespace {

constexpr int kFallbackSize = 24;

struct Window {
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* shell = nullptr;
  wl_seat* seat = nullptr;
  wl_pointer* pointer = nullptr;
  wl_surface* surface = nullptr;
  wl_surface* cursorSurface = nullptr;
  wl_cursor* cursor = nullptr;
  int width = 0;
  int height = 0;
  bool configured = false;
  bool shown = false;
};

void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* window = static_cast<Window*>(data);
  const std::string_view which = interface;
  if (which == wl_compositor_interface.name) {
    window->compositor =
        static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
  } else if (which == wl_shm_interface.name) {
    window->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (which == xdg_wm_base_interface.name) {
    window->shell =
        static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
  } else if (which == wl_seat_interface.name && !window->seat) {
    window->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 5));
  }
}
void onGlobalRemoved(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemoved};

void onPing(void*, xdg_wm_base* shell, uint32_t serial) {
  xdg_wm_base_pong(shell, serial);
}
const xdg_wm_base_listener kShellListener = {onPing};

// The cursor's first picture at its hot spot; toolkits set it on every enter.
void onEnter(void* data, wl_pointer* pointer, uint32_t serial, wl_surface*, wl_fixed_t,
             wl_fixed_t) {
  auto* window = static_cast<Window*>(data);
  wl_cursor_image* image = window->cursor->images[0];
  wl_surface_attach(window->cursorSurface, wl_cursor_image_get_buffer(image), 0, 0);
  wl_surface_damage(window->cursorSurface, 0, 0, image->width, image->height);
  wl_surface_commit(window->cursorSurface);
  wl_pointer_set_cursor(pointer, serial, window->cursorSurface, image->hotspot_x, image->hotspot_y);
  std::printf("entered\n");
  std::fflush(stdout);
}
void onLeave(void*, wl_pointer*, uint32_t, wl_surface*) {}
void onMotion(void*, wl_pointer*, uint32_t, wl_fixed_t, wl_fixed_t) {}
void onButton(void*, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void onAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
void onFrame(void*, wl_pointer*) {}
void onAxisSource(void*, wl_pointer*, uint32_t) {}
void onAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void onAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
// Events of later versions than the one bound never come.
const wl_pointer_listener kPointerListener = {.enter = onEnter,
                                              .leave = onLeave,
                                              .motion = onMotion,
                                              .button = onButton,
                                              .axis = onAxis,
                                              .frame = onFrame,
                                              .axis_source = onAxisSource,
                                              .axis_stop = onAxisStop,
                                              .axis_discrete = onAxisDiscrete,
                                              .axis_value120 = nullptr};

// A pointer can come later: headless compositors have one only once an
// input device exists.
void onCapabilities(void* data, wl_seat* seat, uint32_t capabilities) {
  auto* window = static_cast<Window*>(data);
  if ((capabilities & WL_SEAT_CAPABILITY_POINTER) && !window->pointer) {
    window->pointer = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(window->pointer, &kPointerListener, window);
  }
}
void onSeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeatListener = {onCapabilities, onSeatName};

void onToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
  auto* window = static_cast<Window*>(data);
  if (width > 0 && height > 0) {
    window->width = width;
    window->height = height;
  }
}
void onToplevelClose(void*, xdg_toplevel*) {
  std::exit(0);
}
const xdg_toplevel_listener kToplevelListener = {.configure = onToplevelConfigure,
                                                 .close = onToplevelClose,
                                                 .configure_bounds = nullptr,
                                                 .wm_capabilities = nullptr};

void onSurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial) {
  xdg_surface_ack_configure(surface, serial);
  static_cast<Window*>(data)->configured = true;
}
const xdg_surface_listener kSurfaceListener = {onSurfaceConfigure};

void onShown(void* data, wl_callback* callback, uint32_t) {
  static_cast<Window*>(data)->shown = true;
  wl_callback_destroy(callback);
}
const wl_callback_listener kShownListener = {onShown};

// One grey picture of the window's size in shared memory.
wl_buffer* greyBuffer(wl_shm* shm, int width, int height) {
  const int stride = width * 4;
  const size_t size = static_cast<size_t>(stride) * height;
  const int fd = memfd_create("wayland_cursor_window", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) return nullptr;
  void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) return nullptr;
  std::memset(pixels, 0x80, size);
  munmap(pixels, size);
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(size));
  wl_buffer* buffer =
      wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  return buffer;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: wayland_cursor_window CURSOR\n");
    return 2;
  }
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "no Wayland display\n");
    return 1;
  }
  Window window;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &window);
  wl_display_roundtrip(display);
  if (!window.compositor || !window.shm || !window.shell || !window.seat) {
    std::fprintf(stderr, "the compositor lacks a global this window needs\n");
    return 1;
  }
  xdg_wm_base_add_listener(window.shell, &kShellListener, nullptr);
  wl_seat_add_listener(window.seat, &kSeatListener, &window);

  const char* sizeText = std::getenv("XCURSOR_SIZE");
  const int size = sizeText && std::atoi(sizeText) > 0 ? std::atoi(sizeText) : kFallbackSize;
  wl_cursor_theme* theme = wl_cursor_theme_load(std::getenv("XCURSOR_THEME"), size, window.shm);
  window.cursor = theme ? wl_cursor_theme_get_cursor(theme, argv[1]) : nullptr;
  if (!window.cursor) {
    std::fprintf(stderr, "no cursor %s in the theme\n", argv[1]);
    return 1;
  }
  window.cursorSurface = wl_compositor_create_surface(window.compositor);

  window.surface = wl_compositor_create_surface(window.compositor);
  xdg_surface* shellSurface = xdg_wm_base_get_xdg_surface(window.shell, window.surface);
  xdg_surface_add_listener(shellSurface, &kSurfaceListener, &window);
  xdg_toplevel* toplevel = xdg_surface_get_toplevel(shellSurface);
  xdg_toplevel_add_listener(toplevel, &kToplevelListener, &window);
  xdg_toplevel_set_title(toplevel, "wayland_cursor_window");
  xdg_toplevel_set_fullscreen(toplevel, nullptr);
  wl_surface_commit(window.surface);
  while (!window.configured) {
    if (wl_display_dispatch(display) < 0) return 1;
  }
  if (window.width == 0) {
    std::fprintf(stderr, "the compositor gave the fullscreen window no size\n");
    return 1;
  }
  wl_buffer* buffer = greyBuffer(window.shm, window.width, window.height);
  if (!buffer) {
    std::fprintf(stderr, "no shared memory for the window\n");
    return 1;
  }
  wl_surface_attach(window.surface, buffer, 0, 0);
  wl_surface_damage(window.surface, 0, 0, window.width, window.height);
  wl_callback_add_listener(wl_surface_frame(window.surface), &kShownListener, &window);
  wl_surface_commit(window.surface);
  bool announced = false;
  while (wl_display_dispatch(display) >= 0) {
    if (window.shown && !announced) {
      std::printf("ready\n");
      std::fflush(stdout);
      announced = true;
    }
  }
  return 0;
}
