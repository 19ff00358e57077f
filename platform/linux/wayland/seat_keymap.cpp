#include "platform/linux/wayland/seat_keymap.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstring>
#include <memory>

#include "platform/linux/owned_fd.h"
#include "platform/linux/wayland/bounded_roundtrip.h"

namespace qc::linux_desktop {
namespace {

struct Seat {
  wl_seat* seat = nullptr;
  wl_keyboard* keyboard = nullptr;
  std::optional<std::string> keymap;

  ~Seat() {
    if (keyboard) wl_keyboard_destroy(keyboard);
    if (seat) wl_seat_destroy(seat);
  }
};

void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto& state = *static_cast<Seat*>(data);
  // The first seat is the user's.
  if (!state.seat && std::strcmp(interface, wl_seat_interface.name) == 0) {
    state.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  }
}
void onGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

void onKeymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
  const OwnedFd owned(fd);
  if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || size == 0) return;
  void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, owned.get(), 0);
  if (mapped == MAP_FAILED) return;
  // The text ends with its terminating zero.
  static_cast<Seat*>(data)->keymap.emplace(static_cast<const char*>(mapped),
                                           strnlen(static_cast<const char*>(mapped), size));
  munmap(mapped, size);
}
void onEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
void onLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
void onKey(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void onModifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
const wl_keyboard_listener kKeyboardListener = {onKeymap, onEnter,     onLeave,
                                                onKey,    onModifiers, nullptr};

void onCapabilities(void* data, wl_seat* seat, uint32_t capabilities) {
  auto& state = *static_cast<Seat*>(data);
  if (state.keyboard || !(capabilities & WL_SEAT_CAPABILITY_KEYBOARD)) return;
  state.keyboard = wl_seat_get_keyboard(seat);
  wl_keyboard_add_listener(state.keyboard, &kKeyboardListener, &state);
}
const wl_seat_listener kSeatListener = {onCapabilities, nullptr};

}  // namespace

std::optional<std::string> readSeatKeymap() {
  WaylandConnection display(wl_display_connect(nullptr));
  if (!display) return std::nullopt;
  Seat state;
  {
    std::unique_ptr<wl_registry, decltype(&wl_registry_destroy)> registry(
        wl_display_get_registry(display.get()), wl_registry_destroy);
    wl_registry_add_listener(registry.get(), &kRegistryListener, &state);
    if (!boundedRoundtrip(display.get()) || !state.seat) return std::nullopt;
  }
  wl_seat_add_listener(state.seat, &kSeatListener, &state);
  // The capabilities come in answer to the binding, the keymap to the keyboard.
  for (int round = 0; round < 2 && !state.keymap; ++round) {
    if (!boundedRoundtrip(display.get())) return std::nullopt;
  }
  return state.keymap;
}

}  // namespace qc::linux_desktop
