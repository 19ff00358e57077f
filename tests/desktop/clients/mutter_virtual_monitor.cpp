// A monitor plugged into a headless mutter for as long as this program runs:
// a virtual monitor of mutter's screen-cast service (RecordVirtual), which
// exists while a consumer takes its stream. Ending the program unplugs it.
// Usage: mutter_virtual_monitor WIDTH HEIGHT
// Prints "ready VENDOR:PRODUCT:SERIAL" (the monitor as mutter's display
// configuration names it) once the monitor shows its first frame.
#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <systemd/sd-bus.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace {

constexpr const char* kScreenCast = "org.gnome.Mutter.ScreenCast";
constexpr const char* kDisplayConfig = "org.gnome.Mutter.DisplayConfig";

[[noreturn]] void fail(const std::string& what, int status) {
  std::fprintf(stderr, "mutter_virtual_monitor: %s failed (%d)\n", what.c_str(), status);
  std::exit(1);
}

void check(int status, const std::string& what) {
  if (status < 0) fail(what, status);
}

// Every monitor mutter knows, as vendor:product:serial.
std::set<std::string> monitors(sd_bus* bus) {
  sd_bus_message* reply = nullptr;
  check(sd_bus_call_method(bus, kDisplayConfig, "/org/gnome/Mutter/DisplayConfig", kDisplayConfig,
                           "GetCurrentState", nullptr, &reply, ""),
        "GetCurrentState");
  uint32_t serial = 0;
  check(sd_bus_message_read(reply, "u", &serial), "the state's serial");
  check(sd_bus_message_enter_container(reply, 'a', "((ssss)a(siiddada{sv})a{sv})"), "monitors");
  std::set<std::string> found;
  while (sd_bus_message_enter_container(reply, 'r', "(ssss)a(siiddada{sv})a{sv}") > 0) {
    const char *connector, *vendor, *product, *serialText;
    check(sd_bus_message_read(reply, "(ssss)", &connector, &vendor, &product, &serialText),
          "a monitor's names");
    found.insert(std::string(vendor) + ":" + product + ":" + serialText);
    check(sd_bus_message_skip(reply, "a(siiddada{sv})a{sv}"), "a monitor's modes");
    check(sd_bus_message_exit_container(reply), "a monitor");
  }
  sd_bus_message_unref(reply);
  return found;
}

std::string readPath(sd_bus_message* reply, const std::string& what) {
  const char* path = nullptr;
  check(sd_bus_message_read(reply, "o", &path), what);
  std::string text = path;
  sd_bus_message_unref(reply);
  return text;
}

struct Consumer {
  pw_main_loop* loop = nullptr;
  pw_stream* stream = nullptr;
  sd_bus* bus = nullptr;
  std::set<std::string> before;
  bool announced = false;
};

void onProcess(void* data) {
  auto* consumer = static_cast<Consumer*>(data);
  pw_buffer* buffer = pw_stream_dequeue_buffer(consumer->stream);
  if (!buffer) return;
  const bool filled = buffer->buffer->datas[0].chunk && buffer->buffer->datas[0].chunk->size > 0;
  pw_stream_queue_buffer(consumer->stream, buffer);
  if (!filled || consumer->announced) return;
  for (const std::string& monitor : monitors(consumer->bus)) {
    if (consumer->before.count(monitor)) continue;
    std::printf("ready %s\n", monitor.c_str());
    std::fflush(stdout);
    consumer->announced = true;
  }
}

void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error) {
  if (state != PW_STREAM_STATE_ERROR) return;
  std::fprintf(stderr, "mutter_virtual_monitor: the stream failed: %s\n", error ? error : "");
  pw_main_loop_quit(static_cast<Consumer*>(data)->loop);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mutter_virtual_monitor WIDTH HEIGHT\n");
    return 2;
  }
  const spa_rectangle size{uint32_t(std::atoi(argv[1])), uint32_t(std::atoi(argv[2]))};
  sd_bus* bus = nullptr;
  check(sd_bus_open_user(&bus), "connecting to the session bus");
  Consumer consumer;
  consumer.bus = bus;
  consumer.before = monitors(bus);

  sd_bus_message* reply = nullptr;
  check(sd_bus_call_method(bus, kScreenCast, "/org/gnome/Mutter/ScreenCast", kScreenCast,
                           "CreateSession", nullptr, &reply, "a{sv}", 0),
        "CreateSession");
  const std::string session = readPath(reply, "the session");
  check(sd_bus_call_method(bus, kScreenCast, session.c_str(), "org.gnome.Mutter.ScreenCast.Session",
                           "RecordVirtual", nullptr, &reply, "a{sv}", 0),
        "RecordVirtual");
  const std::string stream = readPath(reply, "the stream");
  uint32_t nodeId = 0;
  check(sd_bus_match_signal(
            bus, nullptr, nullptr, stream.c_str(), "org.gnome.Mutter.ScreenCast.Stream",
            "PipeWireStreamAdded",
            [](sd_bus_message* message, void* node, sd_bus_error*) {
              return sd_bus_message_read(message, "u", static_cast<uint32_t*>(node));
            },
            &nodeId),
        "watching the stream");
  check(sd_bus_call_method(bus, kScreenCast, session.c_str(), "org.gnome.Mutter.ScreenCast.Session",
                           "Start", nullptr, nullptr, ""),
        "Start");
  while (nodeId == 0) {
    int status = sd_bus_process(bus, nullptr);
    check(status, "reading the bus");
    if (status == 0) check(sd_bus_wait(bus, UINT64_MAX), "waiting for the stream");
  }

  // The monitor takes the size its consumer asks for.
  pw_init(nullptr, nullptr);
  consumer.loop = pw_main_loop_new(nullptr);
  pw_context* context = pw_context_new(pw_main_loop_get_loop(consumer.loop), nullptr, 0);
  pw_core* core = pw_context_connect(context, nullptr, 0);
  if (!core) fail("connecting to PipeWire", 0);
  consumer.stream = pw_stream_new(
      core, "virtual-monitor",
      pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture", nullptr));
  pw_stream_events events{};
  events.version = PW_VERSION_STREAM_EVENTS;
  events.process = onProcess;
  events.state_changed = onStateChanged;
  spa_hook listener{};
  pw_stream_add_listener(consumer.stream, &listener, &events, &consumer);
  uint8_t podBuffer[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(podBuffer, sizeof podBuffer);
  spa_fraction rate{0, 1}, slowest{0, 1}, fastest{1000, 1};
  const spa_pod* params[] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
      SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
      SPA_FORMAT_VIDEO_format,
      SPA_POD_CHOICE_ENUM_Id(3, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                             SPA_VIDEO_FORMAT_BGRA),
      SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate,
      SPA_POD_CHOICE_RANGE_Fraction(&rate, &slowest, &fastest)))};
  if (pw_stream_connect(consumer.stream, PW_DIRECTION_INPUT, nodeId,
                        pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
                        params, 1) < 0) {
    fail("connecting the stream", 0);
  }
  pw_main_loop_run(consumer.loop);
  return 1;
}
