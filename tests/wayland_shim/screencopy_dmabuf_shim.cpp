// Test-only LD_PRELOAD library for xdg-desktop-portal-wlr 0.7 on a desktop
// without a GPU: that version starts a cast only after the screencopy frame
// has announced a DMA-BUF format, which a pixman compositor never does. Each
// frame's listener gets a linux_dmabuf event with the SHM format's DRM code
// just before buffer_done, so the portal goes on and falls back to SHM.
#include <dlfcn.h>
#include <wayland-client-core.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace {

struct wl_proxy;
using Frame = void;

// zwlr_screencopy_frame_v1's events, in protocol order (version 3).
struct FrameListener {
  void (*buffer)(void* data, Frame* frame, uint32_t format, uint32_t width, uint32_t height,
                 uint32_t stride);
  void (*flags)(void* data, Frame* frame, uint32_t flags);
  void (*ready)(void* data, Frame* frame, uint32_t secHi, uint32_t secLo, uint32_t nsec);
  void (*failed)(void* data, Frame* frame);
  void (*damage)(void* data, Frame* frame, uint32_t x, uint32_t y, uint32_t width, uint32_t height);
  void (*linuxDmabuf)(void* data, Frame* frame, uint32_t format, uint32_t width, uint32_t height);
  void (*bufferDone)(void* data, Frame* frame);
};

// wl_shm names its two mandatory formats 0 and 1; every other code is DRM's.
uint32_t drmFourcc(uint32_t shmFormat) {
  auto code = [](const char(&name)[5]) {
    return uint32_t(name[0]) | uint32_t(name[1]) << 8 | uint32_t(name[2]) << 16 |
           uint32_t(name[3]) << 24;
  };
  if (shmFormat == 0) return code("AR24");
  if (shmFormat == 1) return code("XR24");
  return shmFormat;
}

// One per frame proxy; frames live for one copy, so this is released when the
// copy ends (ready or failed).
struct Forwarder {
  const FrameListener* original;
  void* data;
  uint32_t format = 0, width = 0, height = 0;
  bool announced = false;
};

Forwarder* self(void* data) {
  return static_cast<Forwarder*>(data);
}

const FrameListener kForwarding = {
    [](void* d, Frame* f, uint32_t format, uint32_t w, uint32_t h, uint32_t stride) {
      self(d)->format = format;
      self(d)->width = w;
      self(d)->height = h;
      if (self(d)->original->buffer)
        self(d)->original->buffer(self(d)->data, f, format, w, h, stride);
    },
    [](void* d, Frame* f, uint32_t flags) {
      if (self(d)->original->flags) self(d)->original->flags(self(d)->data, f, flags);
    },
    [](void* d, Frame* f, uint32_t hi, uint32_t lo, uint32_t ns) {
      std::unique_ptr<Forwarder> done(self(d));
      if (done->original->ready) done->original->ready(done->data, f, hi, lo, ns);
    },
    [](void* d, Frame* f) {
      std::unique_ptr<Forwarder> done(self(d));
      if (done->original->failed) done->original->failed(done->data, f);
    },
    [](void* d, Frame* f, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
      if (self(d)->original->damage) self(d)->original->damage(self(d)->data, f, x, y, w, h);
    },
    [](void* d, Frame* f, uint32_t format, uint32_t w, uint32_t h) {
      self(d)->announced = true;
      if (self(d)->original->linuxDmabuf)
        self(d)->original->linuxDmabuf(self(d)->data, f, format, w, h);
    },
    [](void* d, Frame* f) {
      Forwarder* forwarder = self(d);
      if (!forwarder->announced && forwarder->original->linuxDmabuf) {
        forwarder->original->linuxDmabuf(forwarder->data, f, drmFourcc(forwarder->format),
                                         forwarder->width, forwarder->height);
      }
      if (forwarder->original->bufferDone) forwarder->original->bufferDone(forwarder->data, f);
    },
};

using AddListener = int (*)(struct ::wl_proxy*, void (**)(void), void*);

}  // namespace

extern "C" int wl_proxy_add_listener(struct ::wl_proxy* proxy, void (**implementation)(void),
                                     void* data) {
  static const auto real = reinterpret_cast<AddListener>(dlsym(RTLD_NEXT, "wl_proxy_add_listener"));
  if (std::strcmp(wl_proxy_get_class(proxy), "zwlr_screencopy_frame_v1") != 0) {
    return real(proxy, implementation, data);
  }
  auto forwarder = std::make_unique<Forwarder>(
      Forwarder{reinterpret_cast<const FrameListener*>(implementation), data});
  // The frame's listener owns it from here until ready or failed.
  return real(proxy, reinterpret_cast<void (**)(void)>(const_cast<FrameListener*>(&kForwarding)),
              forwarder.release());
}
