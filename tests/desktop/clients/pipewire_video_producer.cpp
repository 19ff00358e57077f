// A screen-cast node as a compositor offers one: a PipeWire video source that
// sends an image only when told, never on its own.
//
//   pipewire_video_producer FORMAT WIDTH HEIGHT   (FORMAT: BGRx BGRA RGBx RGBA)
//
// Every buffer carries cursor metadata, as mutter's do: the pointer's
// position, and a picture only when it changed.
//
// Standard input, one command a line:
//   frame RRGGBB         send one image of that colour
//   crop X Y W H         mark only that region visible in the images that follow
//   size W H             renegotiate to a new size
//   remove               disconnect the stream (its node goes), keep running
//   pointer X Y          the pointer is at X, Y: a buffer of metadata only
//   pointer off          the pointer left the stream: likewise
//   shape NAME SIZE      the next buffer brings the cursor theme's NAME at
//                        its nominal SIZE as the new picture
//   shape block W H X Y  ... an opaque block of W x H with its hot spot at X, Y
//   shape hidden         ... a picture of no pixels
// Standard output: "node ID" once the node exists, "streaming" when a
// consumer is linked, "sent WxH" after each image, "sent cursor" after each
// buffer of metadata only.
#include <X11/Xcursor/Xcursor.h>
#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Room for a 384x384 picture, as mutter offers.
constexpr int kCursorMetaSize = sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap) + 384 * 384 * 4;

struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t hotX = 0;
  int32_t hotY = 0;
  std::vector<uint32_t> argb;
};

struct Producer {
  pw_main_loop* loop = nullptr;
  pw_stream* stream = nullptr;
  spa_source* retry = nullptr;  // asks again while an image waits for a free buffer
  spa_hook listener{};
  spa_video_format format = SPA_VIDEO_FORMAT_BGRx;
  uint32_t width = 0;  // asked for
  uint32_t height = 0;
  uint32_t negotiatedWidth = 0;  // of the buffers in use
  uint32_t negotiatedHeight = 0;
  spa_meta_region crop{};
  bool nodeAnnounced = false;
  bool pending = false;
  bool pendingImage = false;  // else a buffer of metadata only
  bool pointerOn = false;
  int32_t pointerX = 0;
  int32_t pointerY = 0;
  std::optional<Picture> newPicture;  // goes with the next buffer
  uint32_t colour = 0;                // 0xRRGGBB
  std::string input;
};

const spa_pod* formatParam(spa_pod_builder& builder, const Producer& producer) {
  const spa_rectangle size{producer.width, producer.height};
  const spa_fraction rate{0, 1};
  return static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
      SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
      SPA_FORMAT_VIDEO_format, SPA_POD_Id(producer.format), SPA_FORMAT_VIDEO_size,
      SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)));
}

void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char*) {
  auto* producer = static_cast<Producer*>(data);
  if (!producer->nodeAnnounced && state >= PW_STREAM_STATE_PAUSED) {
    producer->nodeAnnounced = true;
    std::printf("node %u\n", pw_stream_get_node_id(producer->stream));
  }
  if (state == PW_STREAM_STATE_STREAMING) std::printf("streaming\n");
  std::fflush(stdout);
}

void onParamChanged(void* data, uint32_t id, const spa_pod* param) {
  auto* producer = static_cast<Producer*>(data);
  if (id != SPA_PARAM_Format || !param) return;
  spa_video_info_raw info{};
  if (spa_format_video_raw_parse(param, &info) < 0) return;
  producer->negotiatedWidth = info.size.width;
  producer->negotiatedHeight = info.size.height;
  const int stride = static_cast<int>(info.size.width) * 4;
  uint8_t space[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(space, sizeof(space));
  const spa_pod* params[] = {
      static_cast<const spa_pod*>(spa_pod_builder_add_object(
          &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
          SPA_POD_CHOICE_RANGE_Int(4, 2, 8), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
          SPA_PARAM_BUFFERS_size, SPA_POD_Int(stride * static_cast<int>(info.size.height)),
          SPA_PARAM_BUFFERS_stride, SPA_POD_Int(stride), SPA_PARAM_BUFFERS_dataType,
          SPA_POD_CHOICE_FLAGS_Int(1 << SPA_DATA_MemFd))),
      static_cast<const spa_pod*>(
          spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
                                     SPA_PARAM_META_type, SPA_POD_Id(SPA_META_VideoCrop),
                                     SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_region)))),
      static_cast<const spa_pod*>(spa_pod_builder_add_object(
          &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
          SPA_POD_Id(SPA_META_Cursor), SPA_PARAM_META_size, SPA_POD_Int(kCursorMetaSize))),
  };
  pw_stream_update_params(producer->stream, params, 3);
}

// As mutter writes it: RGBA bytes of premultiplied colour.
void writeCursor(Producer& producer, spa_buffer& buffer) {
  spa_meta* meta = spa_buffer_find_meta(&buffer, SPA_META_Cursor);
  if (!meta || meta->size < sizeof(spa_meta_cursor)) return;
  auto* cursor = static_cast<spa_meta_cursor*>(meta->data);
  *cursor = {};
  if (!producer.pointerOn) return;  // id 0: not on this stream
  cursor->id = 1;
  cursor->position = {producer.pointerX, producer.pointerY};
  if (!producer.newPicture) return;
  const Picture& picture = *producer.newPicture;
  const size_t bytes = size_t{picture.width} * picture.height * 4;
  if (meta->size < sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap) + bytes) return;
  cursor->hotspot = {picture.hotX, picture.hotY};
  cursor->bitmap_offset = sizeof(spa_meta_cursor);
  auto* bitmap = SPA_PTROFF(cursor, cursor->bitmap_offset, spa_meta_bitmap);
  bitmap->format = SPA_VIDEO_FORMAT_RGBA;
  bitmap->size = {picture.width, picture.height};
  bitmap->stride = static_cast<int32_t>(picture.width * 4);
  bitmap->offset = picture.argb.empty() ? 0 : sizeof(spa_meta_bitmap);
  auto* pixels = SPA_PTROFF(bitmap, sizeof(spa_meta_bitmap), uint8_t);
  for (size_t i = 0; i < picture.argb.size(); ++i) {
    const uint32_t argb = picture.argb[i];
    const uint8_t rgba[4] = {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                             static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 24)};
    std::memcpy(pixels + i * 4, rgba, 4);
  }
  producer.newPicture.reset();
}

void fill(Producer& producer, spa_buffer& buffer) {
  spa_data& plane = buffer.datas[0];
  writeCursor(producer, buffer);
  if (!producer.pendingImage) {
    plane.chunk->size = 0;
    return;
  }
  if (!plane.data) return;
  const uint8_t red = (producer.colour >> 16) & 0xff;
  const uint8_t green = (producer.colour >> 8) & 0xff;
  const uint8_t blue = producer.colour & 0xff;
  const bool rgb =
      producer.format == SPA_VIDEO_FORMAT_RGBx || producer.format == SPA_VIDEO_FORMAT_RGBA;
  const uint8_t pixel[4] = {rgb ? red : blue, green, rgb ? blue : red, 0xff};
  const uint32_t stride = producer.negotiatedWidth * 4;
  const uint32_t size = std::min(stride * producer.negotiatedHeight, plane.maxsize);
  auto* bytes = static_cast<uint8_t*>(plane.data);
  for (uint32_t offset = 0; offset + 4 <= size; offset += 4) {
    std::memcpy(bytes + offset, pixel, 4);
  }
  plane.chunk->offset = 0;
  plane.chunk->stride = static_cast<int32_t>(stride);
  plane.chunk->size = size;
  if (auto* crop = static_cast<spa_meta_region*>(
          spa_buffer_find_meta_data(&buffer, SPA_META_VideoCrop, sizeof(spa_meta_region)))) {
    *crop = producer.crop;
  }
}

void onProcess(void* data) {
  auto* producer = static_cast<Producer*>(data);
  if (!producer->pending) return;
  pw_buffer* buffer = pw_stream_dequeue_buffer(producer->stream);
  if (!buffer) return;
  fill(*producer, *buffer->buffer);
  pw_stream_queue_buffer(producer->stream, buffer);
  producer->pending = false;
  pw_loop_update_timer(pw_main_loop_get_loop(producer->loop), producer->retry, nullptr, nullptr,
                       false);
  if (producer->pendingImage) {
    std::printf("sent %ux%u\n", producer->negotiatedWidth, producer->negotiatedHeight);
  } else {
    std::printf("sent cursor\n");
  }
  producer->pendingImage = false;
  std::fflush(stdout);
}

const pw_stream_events kStreamEvents = [] {
  pw_stream_events events{};
  events.version = PW_VERSION_STREAM_EVENTS;
  events.state_changed = onStateChanged;
  events.param_changed = onParamChanged;
  events.process = onProcess;
  return events;
}();

// A trigger while the graph is busy or renegotiating is lost: ask again
// until the buffer went out.
void sendBuffer(Producer& producer) {
  producer.pending = true;
  timespec now{0, 1};
  timespec interval{0, 20'000'000};
  pw_loop_update_timer(pw_main_loop_get_loop(producer.loop), producer.retry, &now, &interval,
                       false);
}

std::optional<Picture> themePicture(const std::string& name, int size) {
  XcursorImage* image = XcursorLibraryLoadImage(name.c_str(), nullptr, size);
  if (!image) return std::nullopt;
  Picture picture{
      image->width, image->height, static_cast<int32_t>(image->xhot),
      static_cast<int32_t>(image->yhot),
      std::vector<uint32_t>(image->pixels, image->pixels + size_t{image->width} * image->height)};
  XcursorImageDestroy(image);
  return picture;
}

void setShape(Producer& producer, std::istringstream& words) {
  std::string name;
  words >> name;
  if (name == "hidden") {
    producer.newPicture = Picture{};
  } else if (name == "block") {
    Picture block;
    words >> block.width >> block.height >> block.hotX >> block.hotY;
    block.argb.assign(size_t{block.width} * block.height, 0xff808080u);
    producer.newPicture = block;
  } else {
    int size = 0;
    words >> size;
    producer.newPicture = themePicture(name, size);
    if (!producer.newPicture) std::fprintf(stderr, "no cursor %s in the theme\n", name.c_str());
  }
}

void runCommand(Producer& producer, const std::string& line) {
  std::istringstream words(line);
  std::string command;
  words >> command;
  if (command == "frame") {
    std::string hex;
    words >> hex;
    producer.colour = static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
    producer.pendingImage = true;
    sendBuffer(producer);
  } else if (command == "pointer") {
    std::string x;
    words >> x;
    producer.pointerOn = x != "off";
    if (producer.pointerOn) {
      producer.pointerX = std::stoi(x);
      words >> producer.pointerY;
    }
    sendBuffer(producer);
  } else if (command == "shape") {
    setShape(producer, words);
  } else if (command == "crop") {
    words >> producer.crop.region.position.x >> producer.crop.region.position.y >>
        producer.crop.region.size.width >> producer.crop.region.size.height;
  } else if (command == "size") {
    words >> producer.width >> producer.height;
    producer.crop = spa_meta_region{{{0, 0}, {producer.width, producer.height}}};
    uint8_t space[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(space, sizeof(space));
    const spa_pod* params[] = {formatParam(builder, producer)};
    pw_stream_update_params(producer.stream, params, 1);
  } else if (command == "remove") {
    pw_stream_disconnect(producer.stream);
  }
}

void onRetry(void* data, uint64_t) {
  auto* producer = static_cast<Producer*>(data);
  if (producer->pending) pw_stream_trigger_process(producer->stream);
}

void onInput(void* data, int fd, uint32_t) {
  auto* producer = static_cast<Producer*>(data);
  char chunk[256];
  const ssize_t n = read(fd, chunk, sizeof chunk);
  if (n <= 0) {
    pw_main_loop_quit(producer->loop);
    return;
  }
  producer->input.append(chunk, static_cast<size_t>(n));
  for (size_t end = producer->input.find('\n'); end != std::string::npos;
       end = producer->input.find('\n')) {
    runCommand(*producer, producer->input.substr(0, end));
    producer->input.erase(0, end + 1);
  }
}

spa_video_format parseFormat(const std::string& name) {
  if (name == "BGRA") return SPA_VIDEO_FORMAT_BGRA;
  if (name == "RGBx") return SPA_VIDEO_FORMAT_RGBx;
  if (name == "RGBA") return SPA_VIDEO_FORMAT_RGBA;
  return SPA_VIDEO_FORMAT_BGRx;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s FORMAT WIDTH HEIGHT\n", argv[0]);
    return 2;
  }
  pw_init(&argc, &argv);
  Producer producer;
  producer.format = parseFormat(argv[1]);
  producer.width = static_cast<uint32_t>(std::stoul(argv[2]));
  producer.height = static_cast<uint32_t>(std::stoul(argv[3]));
  producer.crop = spa_meta_region{{{0, 0}, {producer.width, producer.height}}};
  producer.loop = pw_main_loop_new(nullptr);
  producer.stream = pw_stream_new_simple(
      pw_main_loop_get_loop(producer.loop), "qc-test-screen",
      pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", nullptr), &kStreamEvents, &producer);
  producer.retry = pw_loop_add_timer(pw_main_loop_get_loop(producer.loop), onRetry, &producer);
  pw_loop_add_io(pw_main_loop_get_loop(producer.loop), STDIN_FILENO, SPA_IO_IN, false, onInput,
                 &producer);
  uint8_t space[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(space, sizeof(space));
  const spa_pod* params[] = {formatParam(builder, producer)};
  pw_stream_connect(
      producer.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
      static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
  pw_main_loop_run(producer.loop);
  pw_stream_destroy(producer.stream);
  pw_main_loop_destroy(producer.loop);
  pw_deinit();
  return 0;
}
