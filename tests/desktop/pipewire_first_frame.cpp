#include "pipewire_first_frame.h"

#include <fcntl.h>
#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>

#include <memory>

namespace qc::test {
namespace {

struct Consumer {
  pw_main_loop* loop = nullptr;
  pw_stream* stream = nullptr;
  spa_video_info_raw format{};
  std::optional<FirstFrame> frame;
};

void onParamChanged(void* data, uint32_t id, const spa_pod* param) {
  auto* consumer = static_cast<Consumer*>(data);
  if (param && id == SPA_PARAM_Format) spa_format_video_raw_parse(param, &consumer->format);
}

void onProcess(void* data) {
  auto* consumer = static_cast<Consumer*>(data);
  pw_buffer* buffer = pw_stream_dequeue_buffer(consumer->stream);
  if (!buffer) return;
  const spa_data& plane = buffer->buffer->datas[0];
  if (!consumer->frame && plane.data && plane.chunk && plane.chunk->size > 0) {
    consumer->frame =
        FirstFrame{consumer->format.size.width, consumer->format.size.height, plane.chunk->size};
    pw_main_loop_quit(consumer->loop);
  }
  pw_stream_queue_buffer(consumer->stream, buffer);
}

void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char*) {
  if (state == PW_STREAM_STATE_ERROR) pw_main_loop_quit(static_cast<Consumer*>(data)->loop);
}

void onTimeout(void* data, uint64_t) {
  pw_main_loop_quit(static_cast<Consumer*>(data)->loop);
}

template <typename T, void (*Destroy)(T*)>
struct Deleter {
  void operator()(T* object) const { Destroy(object); }
};

}  // namespace

std::optional<FirstFrame> waitForFirstFrame(int remoteFd, uint32_t nodeId,
                                            std::chrono::milliseconds timeout) {
  pw_init(nullptr, nullptr);
  Consumer consumer;
  std::unique_ptr<pw_main_loop, Deleter<pw_main_loop, pw_main_loop_destroy>> loop(
      pw_main_loop_new(nullptr));
  consumer.loop = loop.get();
  std::unique_ptr<pw_context, Deleter<pw_context, pw_context_destroy>> context(
      pw_context_new(pw_main_loop_get_loop(loop.get()), nullptr, 0));
  // The core takes the descriptor it is given.
  pw_core* core =
      pw_context_connect_fd(context.get(), fcntl(remoteFd, F_DUPFD_CLOEXEC, 3), nullptr, 0);
  if (!core) return std::nullopt;
  std::unique_ptr<pw_stream, Deleter<pw_stream, pw_stream_destroy>> stream(pw_stream_new(
      core, "first-frame",
      pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture", nullptr)));
  consumer.stream = stream.get();
  pw_stream_events events{};
  events.version = PW_VERSION_STREAM_EVENTS;
  events.param_changed = onParamChanged;
  events.process = onProcess;
  events.state_changed = onStateChanged;
  spa_hook listener{};
  pw_stream_add_listener(stream.get(), &listener, &events, &consumer);

  uint8_t podBuffer[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(podBuffer, sizeof podBuffer);
  spa_rectangle size{1280, 720}, smallest{1, 1}, largest{16384, 16384};
  spa_fraction rate{0, 1}, slowest{0, 1}, fastest{1000, 1};
  const spa_pod* params[] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
      SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
      SPA_FORMAT_VIDEO_format,
      SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                             SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
      SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &smallest, &largest),
      SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rate, &slowest, &fastest)))};
  if (pw_stream_connect(stream.get(), PW_DIRECTION_INPUT, nodeId,
                        pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
                        params, 1) < 0) {
    return std::nullopt;
  }
  spa_source* timer = pw_loop_add_timer(pw_main_loop_get_loop(loop.get()), onTimeout, &consumer);
  timespec after{time_t(timeout.count() / 1000), long(timeout.count() % 1000) * 1000000};
  pw_loop_update_timer(pw_main_loop_get_loop(loop.get()), timer, &after, nullptr, false);
  pw_main_loop_run(loop.get());
  pw_loop_destroy_source(pw_main_loop_get_loop(loop.get()), timer);
  spa_hook_remove(&listener);
  stream.reset();
  pw_core_disconnect(core);
  return consumer.frame;
}

}  // namespace qc::test
