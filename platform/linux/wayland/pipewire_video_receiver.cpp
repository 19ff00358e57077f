#include "platform/linux/wayland/pipewire_video_receiver.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <spa/utils/result.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <utility>

#include "platform/linux/wayland/cast_image_shaper.h"
#include "platform/linux/wayland/raw_frame_converter.h"
#include "platform/linux/wayland/wayland_errors.h"

namespace qc::linux_desktop {
namespace {

// How long the daemon may take to list its objects; a daemon that hangs
// fails the start instead of blocking it.
constexpr auto kConnectTimeout = std::chrono::seconds(5);
// Buffers PipeWire cycles between the compositor and us: one being read, one
// being filled, spares for a burst.
constexpr int kBuffers = 4;
// Largest image offered: 8K.
constexpr int kMaxWidth = 7680;
constexpr int kMaxHeight = 4320;

void initPipeWireOnce() {
  static std::once_flag once;
  std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

struct LoopDestroyer {
  void operator()(pw_thread_loop* loop) const { pw_thread_loop_destroy(loop); }
};
struct ContextDestroyer {
  void operator()(pw_context* context) const { pw_context_destroy(context); }
};
struct CoreDisconnecter {
  void operator()(pw_core* core) const { pw_core_disconnect(core); }
};
struct RegistryDestroyer {
  void operator()(pw_registry* registry) const {
    pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
  }
};
struct StreamDestroyer {
  void operator()(pw_stream* stream) const { pw_stream_destroy(stream); }
};

class LoopLock {
 public:
  explicit LoopLock(pw_thread_loop* loop) : loop_(loop) { pw_thread_loop_lock(loop_); }
  ~LoopLock() { pw_thread_loop_unlock(loop_); }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  pw_thread_loop* loop_;
};

platform::Error ended(std::string description) {
  return waylandError(WaylandErrorCode::streamEnded, std::move(description));
}

// The formats we read, the preferred first: BGRx needs no swap.
const spa_pod* enumFormat(spa_pod_builder& builder) {
  const spa_rectangle defaultSize{1920, 1080};
  const spa_rectangle minSize{1, 1};
  const spa_rectangle maxSize{kMaxWidth, kMaxHeight};
  const spa_fraction defaultRate{0, 1};
  const spa_fraction minRate{0, 1};
  const spa_fraction maxRate{1000, 1};
  return static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
      SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
      SPA_FORMAT_VIDEO_format,
      SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                             SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
      SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&defaultSize, &minSize, &maxSize),
      SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&defaultRate, &minRate, &maxRate)));
}

// Memory we can read directly. DMA-BUF is left out: without modifiers agreed
// its layout may be tiled, and compositors fall back to shared memory.
const spa_pod* bufferParams(spa_pod_builder& builder) {
  return static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
      SPA_POD_CHOICE_RANGE_Int(kBuffers, 2, 16), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
      SPA_PARAM_BUFFERS_dataType,
      SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
}

const spa_pod* metaParam(spa_pod_builder& builder, spa_meta_type type, size_t size) {
  return static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(type),
      SPA_PARAM_META_size, SPA_POD_Int(static_cast<int>(size))));
}

// Cursor metadata of any size up to a bitmap of 512x512: mutter offers room
// for 384x384 only, and a smaller maximum gets no cursor at all.
const spa_pod* cursorMetaParam(spa_pod_builder& builder) {
  const int preferred = static_cast<int>(cursorMetadataSize(384, 384));
  const int smallest = static_cast<int>(cursorMetadataSize(1, 1));
  const int largest = static_cast<int>(cursorMetadataSize(512, 512));
  return static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
      SPA_POD_Id(SPA_META_Cursor), SPA_PARAM_META_size,
      SPA_POD_CHOICE_RANGE_Int(preferred, smallest, largest)));
}

}  // namespace

// Everything PipeWire calls back into; its fields below the handles are
// touched on PipeWire's thread, or with the loop's lock held.
struct PipeWireVideoReceiver::Connection {
  Connection(const Target& target, std::unique_ptr<ImageScaler> scaler, platform::HostClock& clock,
             Handlers handlers)
      : target(target),
        clock(clock),
        handlers(std::move(handlers)),
        shaper(target.width, target.height, target.window, std::move(scaler)) {}

  // PipeWire's thread stops first: no callback runs while the handles go.
  ~Connection() {
    if (target.window) target.window->setChangeListener(nullptr);
    if (loop) pw_thread_loop_stop(loop.get());
    if (windowMoved) pw_loop_destroy_source(pw_thread_loop_get_loop(loop.get()), windowMoved);
    running = false;  // the stream's own disconnect is no end to tell
    if (stream) {
      // Taking the stream apart runs its callbacks on this thread, and the
      // stream's handle is already gone for them: none of ours runs then.
      spa_hook_remove(&streamListener);
      if (held) pw_stream_queue_buffer(stream.get(), std::exchange(held, nullptr));
    }
    stream.reset();
    registry.reset();
    core.reset();
    context.reset();
  }

  platform::Result<void> open(OwnedFd remote) {
    initPipeWireOnce();
    loop.reset(pw_thread_loop_new("qc-pipewire", nullptr));
    if (!loop) return noPipeWire("cannot make a PipeWire loop");
    context.reset(pw_context_new(pw_thread_loop_get_loop(loop.get()), nullptr, 0));
    if (!context) return noPipeWire("cannot make a PipeWire context");
    if (pw_thread_loop_start(loop.get()) < 0) return noPipeWire("cannot start PipeWire's thread");

    LoopLock lock(loop.get());
    if (target.window) {
      pw_loop* threadLoop = pw_thread_loop_get_loop(loop.get());
      windowMoved = pw_loop_add_event(threadLoop, onWindowMoved, this);
      if (!windowMoved) return noPipeWire("cannot make a PipeWire event");
      target.window->setChangeListener(
          [threadLoop, event = windowMoved] { pw_loop_signal_event(threadLoop, event); });
    }
    core.reset(remote.get() >= 0
                   ? pw_context_connect_fd(context.get(), remote.release(), nullptr, 0)
                   : pw_context_connect(context.get(), nullptr, 0));
    if (!core) return noPipeWire("cannot connect to PipeWire");
    pw_core_add_listener(core.get(), &coreListener, &kCoreEvents, this);
    registry.reset(pw_core_get_registry(core.get(), PW_VERSION_REGISTRY, 0));
    if (!registry) return noPipeWire("cannot list PipeWire's objects");
    pw_registry_add_listener(registry.get(), &registryListener, &kRegistryEvents, this);

    // The registry lists every object before the reply to this sync.
    syncSeq = pw_core_sync(core.get(), PW_ID_CORE, 0);
    const auto deadline = std::chrono::steady_clock::now() + kConnectTimeout;
    while (!listed && !endedWith) {
      if (std::chrono::steady_clock::now() >= deadline) {
        return noPipeWire("PipeWire did not answer in time");
      }
      pw_thread_loop_timed_wait(loop.get(), 1);
    }
    if (endedWith) return *endedWith;
    if (!nodeListed) {
      return waylandError(WaylandErrorCode::noSuchNode,
                          "No PipeWire node " + std::to_string(target.nodeId));
    }
    return connectStream();
  }

  platform::Result<void> connectStream() {
    stream.reset(pw_stream_new(core.get(), "QuilloryCapture",
                               pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                                 "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr)));
    if (!stream) return noPipeWire("cannot make a PipeWire stream");
    pw_stream_add_listener(stream.get(), &streamListener, &kStreamEvents, this);
    uint8_t space[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(space, sizeof(space));
    const spa_pod* params[] = {enumFormat(builder)};
    // Another node taken in place of a vanished one would record something
    // the user never chose.
    const auto flags = static_cast<pw_stream_flags>(
        PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_DONT_RECONNECT);
    if (pw_stream_connect(stream.get(), PW_DIRECTION_INPUT, target.nodeId, flags, params, 1) < 0) {
      return noPipeWire("cannot connect to PipeWire node " + std::to_string(target.nodeId));
    }
    running = true;
    return {};
  }

  static platform::Error noPipeWire(const std::string& why) {
    return waylandError(WaylandErrorCode::noPipeWire, "Screen capture through PipeWire: " + why);
  }

  // Once; told to the owner only after the start, else the start fails with it.
  void end(platform::Error error) {
    if (endedWith) return;
    endedWith = error;
    if (running) handlers.ended(error);
    pw_thread_loop_signal(loop.get(), false);
  }

  void noticeOnce(bool& told, const std::string& line) {
    if (!told) handlers.notice(line);
    told = true;
  }

  static void onCoreDone(void* data, uint32_t id, int seq) {
    auto* self = static_cast<Connection*>(data);
    if (id != PW_ID_CORE || seq != self->syncSeq) return;
    self->listed = true;
    pw_thread_loop_signal(self->loop.get(), false);
  }

  static void onCoreError(void* data, uint32_t id, int, int res, const char* message) {
    if (id != PW_ID_CORE) return;
    auto* self = static_cast<Connection*>(data);
    self->end(ended("The PipeWire connection ended (" + std::string(message ? message : "") + ", " +
                    spa_strerror(res) + ")"));
  }

  static void onGlobal(void* data, uint32_t id, uint32_t, const char* type, uint32_t,
                       const spa_dict*) {
    auto* self = static_cast<Connection*>(data);
    if (id == self->target.nodeId && std::string(type) == PW_TYPE_INTERFACE_Node) {
      self->nodeListed = true;
    }
  }

  static void onGlobalRemove(void* data, uint32_t id) {
    auto* self = static_cast<Connection*>(data);
    if (id != self->target.nodeId) return;
    // Its producer ended the cast: the compositor, its portal backend, or
    // the monitor it showed unplugged.
    self->end(ended("The desktop stopped sharing the screen (its PipeWire node " +
                    std::to_string(id) + " went away)"));
  }

  static void onStateChanged(void* data, pw_stream_state, pw_stream_state state,
                             const char* error) {
    auto* self = static_cast<Connection*>(data);
    if (state == PW_STREAM_STATE_ERROR) {
      self->end(ended("The PipeWire stream failed (" + std::string(error ? error : "") + ")"));
    } else if (state == PW_STREAM_STATE_UNCONNECTED && self->running) {
      self->end(ended("The PipeWire stream was disconnected"));
    }
  }

  // A new format, first or after a size change: the images that follow have it.
  static void onParamChanged(void* data, uint32_t id, const spa_pod* param) {
    auto* self = static_cast<Connection*>(data);
    if (id != SPA_PARAM_Format || !param) return;
    uint32_t mediaType = 0;
    uint32_t mediaSubtype = 0;
    if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 ||
        mediaType != SPA_MEDIA_TYPE_video || mediaSubtype != SPA_MEDIA_SUBTYPE_raw) {
      return;
    }
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(param, &info) < 0) return;
    self->order = info.format == SPA_VIDEO_FORMAT_RGBx || info.format == SPA_VIDEO_FORMAT_RGBA
                      ? RawPixelOrder::rgbx
                      : RawPixelOrder::bgrx;
    self->width = static_cast<int>(info.size.width);
    self->height = static_cast<int>(info.size.height);

    uint8_t space[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(space, sizeof(space));
    const spa_pod* params[] = {
        bufferParams(builder),
        metaParam(builder, SPA_META_Header, sizeof(spa_meta_header)),
        metaParam(builder, SPA_META_VideoCrop, sizeof(spa_meta_region)),
        cursorMetaParam(builder),
    };
    pw_stream_update_params(self->stream.get(), params, self->handlers.cursor ? 4 : 3);
  }

  // Only the newest image queued counts: older ones go straight back, once
  // their cursor was read (a new cursor picture comes only once).
  static void onProcess(void* data) {
    auto* self = static_cast<Connection*>(data);
    pw_buffer* newest = nullptr;
    while (pw_buffer* buffer = pw_stream_dequeue_buffer(self->stream.get())) {
      self->readCursor(*buffer->buffer);
      if (newest) pw_stream_queue_buffer(self->stream.get(), newest);
      newest = buffer;
    }
    if (!newest) return;
    const platform::MediaTime received = self->clock.now();
    // A recorded window's last image is kept until the next, to be cut
    // again when the window moves.
    if (self->take(*newest->buffer, received) && self->target.window) {
      std::swap(self->held, newest);
    }
    if (newest) pw_stream_queue_buffer(self->stream.get(), newest);
  }

  void readCursor(const spa_buffer& buffer) {
    if (!handlers.cursor || width <= 0 || height <= 0) return;
    const spa_meta* meta = spa_buffer_find_meta(&buffer, SPA_META_Cursor);
    if (!meta || !meta->data) return;
    handlers.cursor(readCursorMetadata(meta->data, meta->size), width, height);
  }

  static void onWindowMoved(void* data, uint64_t) {
    auto* self = static_cast<Connection*>(data);
    if (self->held) self->take(*self->held->buffer, self->clock.now());
  }

  static void onRemoveBuffer(void* data, pw_buffer* buffer) {
    auto* self = static_cast<Connection*>(data);
    if (self->held == buffer) self->held = nullptr;
  }

  // True when the buffer holds an image, whether or not it was handed on.
  bool take(const spa_buffer& buffer, platform::MediaTime received) {
    if (buffer.n_datas < 1 || width <= 0 || height <= 0) return false;
    const spa_data& plane = buffer.datas[0];
    auto* header = static_cast<spa_meta_header*>(
        spa_buffer_find_meta_data(&buffer, SPA_META_Header, sizeof(spa_meta_header)));
    if (header && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED)) return false;
    // A buffer without pixels carries only metadata (a cursor move).
    if (!plane.chunk || plane.chunk->size == 0) return false;
    if (!plane.data) {
      noticeOnce(unreadableNoticed,
                 "warning: PipeWire sends images in memory that cannot be read; they are skipped");
      return false;
    }
    const int stride = plane.chunk->stride > 0 ? plane.chunk->stride : width * 4;
    int x = 0, y = 0, w = width, h = height;
    auto* crop = static_cast<spa_meta_region*>(
        spa_buffer_find_meta_data(&buffer, SPA_META_VideoCrop, sizeof(spa_meta_region)));
    if (crop && spa_meta_region_is_valid(crop)) {
      x = std::clamp(crop->region.position.x, 0, width - 1);
      y = std::clamp(crop->region.position.y, 0, height - 1);
      w = std::min(static_cast<int>(crop->region.size.width), width - x);
      h = std::min(static_cast<int>(crop->region.size.height), height - y);
    }
    const size_t offset = plane.chunk->offset % std::max<uint32_t>(plane.maxsize, 1);
    const size_t first = offset + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4;
    const size_t end = first + static_cast<size_t>(h - 1) * stride + static_cast<size_t>(w) * 4;
    if (end > plane.maxsize) return false;  // never expected, but never read past the buffer

    const RawVideoFrame frame{static_cast<const uint8_t*>(plane.data) + first, w, h, stride, order};
    if (handlers.imageSized) handlers.imageSized(w, h);
    if (!handlers.image) return true;
    auto shaped = shaper.shape(frame);
    if (!shaped) {
      noticeOnce(conversionNoticed, "warning: " + shaped.error().description);
    } else if (*shaped) {
      handlers.image(std::move(*shaped), received);
    }
    return true;
  }

  static constexpr pw_core_events kCoreEvents = {
      .version = PW_VERSION_CORE_EVENTS,
      .info = nullptr,
      .done = onCoreDone,
      .ping = nullptr,
      .error = onCoreError,
      .remove_id = nullptr,
      .bound_id = nullptr,
      .add_mem = nullptr,
      .remove_mem = nullptr,
  };
  static constexpr pw_registry_events kRegistryEvents = {
      .version = PW_VERSION_REGISTRY_EVENTS,
      .global = onGlobal,
      .global_remove = onGlobalRemove,
  };
  static constexpr pw_stream_events kStreamEvents = {
      .version = PW_VERSION_STREAM_EVENTS,
      .destroy = nullptr,
      .state_changed = onStateChanged,
      .control_info = nullptr,
      .io_changed = nullptr,
      .param_changed = onParamChanged,
      .add_buffer = nullptr,
      .remove_buffer = onRemoveBuffer,
      .process = onProcess,
      .drained = nullptr,
      .command = nullptr,
      .trigger_done = nullptr,
  };

  const Target target;
  platform::HostClock& clock;
  const Handlers handlers;

  std::unique_ptr<pw_thread_loop, LoopDestroyer> loop;
  std::unique_ptr<pw_context, ContextDestroyer> context;
  std::unique_ptr<pw_core, CoreDisconnecter> core;
  std::unique_ptr<pw_registry, RegistryDestroyer> registry;
  std::unique_ptr<pw_stream, StreamDestroyer> stream;
  spa_hook coreListener{};
  spa_hook registryListener{};
  spa_hook streamListener{};

  // With the loop's lock held.
  int syncSeq = 0;
  bool listed = false;      // the registry's first listing is complete
  bool nodeListed = false;  // the node was in it
  bool running = false;     // the start succeeded: an end is told to the owner
  std::optional<platform::Error> endedWith;

  // The negotiated format; PipeWire's thread.
  RawPixelOrder order = RawPixelOrder::bgrx;
  int width = 0;
  int height = 0;
  CastImageShaper shaper;
  spa_source* windowMoved = nullptr;  // signalled by the window's follower; the loop's
  pw_buffer* held = nullptr;          // a recorded window's last image, kept from the compositor
  bool unreadableNoticed = false;
  bool conversionNoticed = false;
};

PipeWireVideoReceiver::PipeWireVideoReceiver(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

PipeWireVideoReceiver::~PipeWireVideoReceiver() = default;

platform::Result<std::unique_ptr<PipeWireVideoReceiver>> PipeWireVideoReceiver::connect(
    OwnedFd remote, const Target& target, std::unique_ptr<ImageScaler> scaler,
    platform::HostClock& clock, Handlers handlers) {
  auto connection =
      std::make_unique<Connection>(target, std::move(scaler), clock, std::move(handlers));
  if (auto opened = connection->open(std::move(remote)); !opened) return opened.error();
  return std::make_unique<PipeWireVideoReceiver>(std::move(connection));
}

}  // namespace qc::linux_desktop
