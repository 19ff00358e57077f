#include "platform/linux/audio/pulse_audio_source.h"

#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <algorithm>
#include <optional>

namespace qc::linux_desktop {
namespace {

constexpr int kSampleRate = 48000;
constexpr int kChannels = 2;
constexpr pa_usec_t kPieceDuration = 10'000;  // µs per delivered piece
// Reads lag their counted time by the server's latency and a few ms of
// scheduling; a lag grown by more than this (s) means lost time. Well above the
// latency swings seen on a busy server, well below a suspension.
constexpr double kStallThreshold = 0.25;

void signalMainloop(void* mainloop) {
  pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(mainloop), 0);
}

}  // namespace

// The sound-server objects and the recording's timing. Callbacks run on the
// mainloop's thread with its lock held; the other fields are set before the
// loop starts or after it stopped.
struct PulseAudioSource::Connection {
  Connection(platform::HostClock& clock, Handler handler)
      : clock(clock), handler(std::move(handler)), mainloop(pa_threaded_mainloop_new()) {}

  ~Connection() {
    if (!mainloop) return;
    pa_threaded_mainloop_lock(mainloop);
    if (stream) {
      pa_stream_set_read_callback(stream, nullptr, nullptr);
      pa_stream_disconnect(stream);
    }
    if (context) pa_context_disconnect(context);
    pa_threaded_mainloop_unlock(mainloop);
    // Joins the mainloop's thread: no callback runs after this.
    pa_threaded_mainloop_stop(mainloop);
    if (stream) pa_stream_unref(stream);
    if (context) pa_context_unref(context);
    pa_threaded_mainloop_free(mainloop);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  std::string lastError() const { return pa_strerror(pa_context_errno(context)); }

  // Waits, with the lock held, until ready() or broken() holds; false when broken.
  template <typename Ready, typename Broken>
  bool waitFor(Ready ready, Broken broken) {
    while (!ready()) {
      if (broken()) return false;
      pa_threaded_mainloop_wait(mainloop);
    }
    return true;
  }

  static void onReadable(pa_stream* stream, size_t, void* self) {
    static_cast<Connection*>(self)->deliver(stream);
  }

  void deliver(pa_stream* source) {
    while (pa_stream_readable_size(source) > 0) {
      const void* data = nullptr;
      size_t bytes = 0;
      if (pa_stream_peek(source, &data, &bytes) < 0 || bytes == 0) return;
      const int64_t frames = static_cast<int64_t>(bytes / (sizeof(float) * kChannels));
      if (!data) {
        // A hole in the recording: keep the timing of what follows.
        framesRead += frames;
        pa_stream_drop(source);
        continue;
      }
      const auto startTime = timePiece(source);
      auto payload = std::make_shared<platform::AudioPayload>();
      const auto* samples = static_cast<const float*>(data);
      payload->samples.assign(samples, samples + frames * kChannels);
      payload->channels = kChannels;
      payload->sampleRate = kSampleRate;
      platform::SampleBuffer sample;
      sample.audio = std::move(payload);
      sample.timing = platform::SampleTiming{platform::MediaTime::make(frames, kSampleRate),
                                             startTime, platform::MediaTime::invalid()};
      framesRead += frames;
      pa_stream_drop(source);
      handler(sample);
    }
  }

  // Host time of the piece about to be read: the first read minus the
  // server's latency, then by sample count. The server's latency is not
  // trusted after that (it drifts after a suspension); instead a read that
  // comes much later than the count allows means the server delivered nothing
  // for a while (suspended sink, stall), and the count restarts there.
  platform::MediaTime timePiece(pa_stream* source) {
    const auto now = clock.now();
    if (!anchor) {
      anchor = platform::subtract(now, latency(source));
      framesRead = 0;
      shortestDelay = platform::subtract(now, *anchor).seconds();
    }
    const auto counted = platform::add(*anchor, platform::MediaTime::make(framesRead, kSampleRate));
    const double delay = platform::subtract(now, counted).seconds();
    if (delay - shortestDelay > kStallThreshold) {
      anchor = platform::subtract(now, platform::MediaTime::fromSeconds(shortestDelay, 1'000'000));
      framesRead = 0;
      return *anchor;
    }
    shortestDelay = std::min(shortestDelay, delay);
    return counted;
  }

  static platform::MediaTime latency(pa_stream* source) {
    pa_usec_t microseconds = 0;
    int negative = 0;
    if (pa_stream_get_latency(source, &microseconds, &negative) < 0 || negative) {
      microseconds = 0;
    }
    return platform::MediaTime::make(static_cast<int64_t>(microseconds), 1'000'000);
  }

  platform::HostClock& clock;
  Handler handler;
  pa_threaded_mainloop* mainloop;
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
  // Host time of the first frame counted; none before the first read.
  std::optional<platform::MediaTime> anchor;
  int64_t framesRead = 0;  // frames since anchor
  // Least seen lag (s) of a read behind its counted time: the latency floor.
  double shortestDelay = 0;
};

std::unique_ptr<PulseAudioSource> PulseAudioSource::start(platform::HostClock& clock,
                                                          Handler handler, std::string& error) {
  auto connection = std::make_unique<Connection>(clock, std::move(handler));
  pa_threaded_mainloop* mainloop = connection->mainloop;
  if (!mainloop) {
    error = "cannot create the sound server's event loop";
    return nullptr;
  }
  connection->context = pa_context_new(pa_threaded_mainloop_get_api(mainloop), "QuilloryCapture");
  if (!connection->context) {
    error = "cannot create a sound server context";
    return nullptr;
  }
  pa_context* context = connection->context;
  pa_context_set_state_callback(
      context, [](pa_context*, void* loop) { signalMainloop(loop); }, mainloop);
  if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    error = "no sound server reachable: " + connection->lastError();
    return nullptr;
  }
  if (pa_threaded_mainloop_start(mainloop) < 0) {
    error = "cannot start the sound server's event loop";
    return nullptr;
  }

  pa_threaded_mainloop_lock(mainloop);
  const bool connected =
      connection->waitFor([&] { return pa_context_get_state(context) == PA_CONTEXT_READY; },
                          [&] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context)); });
  if (!connected) {
    error = "no sound server reachable: " + connection->lastError();
    pa_threaded_mainloop_unlock(mainloop);
    return nullptr;
  }

  const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, kSampleRate, kChannels};
  connection->stream = pa_stream_new(context, "System audio", &format, nullptr);
  pa_stream* stream = connection->stream;
  bool recording = false;
  if (stream) {
    pa_stream_set_state_callback(
        stream, [](pa_stream*, void* loop) { signalMainloop(loop); }, mainloop);
    pa_stream_set_read_callback(stream, &Connection::onReadable, connection.get());
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(kPieceDuration, &format));
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_INTERPOLATE_TIMING);
    recording =
        pa_stream_connect_record(stream, "@DEFAULT_MONITOR@", &attributes, flags) == 0 &&
        connection->waitFor([&] { return pa_stream_get_state(stream) == PA_STREAM_READY; },
                            [&] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(stream)); });
  }
  if (!recording) error = "cannot record the default sink's monitor: " + connection->lastError();
  pa_threaded_mainloop_unlock(mainloop);
  if (!recording) return nullptr;
  return std::make_unique<PulseAudioSource>(std::move(connection));
}

PulseAudioSource::PulseAudioSource(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

PulseAudioSource::~PulseAudioSource() = default;

}  // namespace qc::linux_desktop
