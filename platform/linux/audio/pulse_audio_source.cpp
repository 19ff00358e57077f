#include "platform/linux/audio/pulse_audio_source.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/linux/audio/stream_position_clock.h"

namespace qc::linux_desktop {
namespace {

constexpr int kSampleRate = 48000;
constexpr int kChannels = 2;
constexpr int64_t kFrameBytes = sizeof(float) * kChannels;
constexpr pa_sample_spec kFormat{PA_SAMPLE_FLOAT32LE, kSampleRate, kChannels};
// Small fragments keep data flowing steadily; a monitor's requested latency
// also caps how far ahead its sink renders.
constexpr pa_usec_t kFragment = 10'000;
// A server that has not set up the stream by then (one that accepts the
// connection and never answers, say) is given up on until the next attempt.
constexpr pa_usec_t kConnectLimit = 3'000'000;
constexpr pa_usec_t kRetryPause = 1'000'000;

constexpr const char* kBackNotice = "system audio is back";

std::string unavailableWarning(const std::string& reason) {
  return "warning: system audio unavailable (" + reason + "); the audio track will be silent";
}

std::string lostWarning(const std::string& reason) {
  return "warning: system audio lost (" + reason +
         "); the audio track is silent until the sound server is back";
}

// The sound server's objects and the stream's timing, all of the event loop's
// thread: its callbacks run there with the loop's lock held, and other threads
// take that lock first.
struct Session {
  explicit Session(platform::HostClock& clock)
      : clock(clock),
        mainloop(pa_threaded_mainloop_new()),
        api(mainloop ? pa_threaded_mainloop_get_api(mainloop) : nullptr) {}

  ~Session() {
    if (!mainloop) return;
    pa_threaded_mainloop_lock(mainloop);
    stopping = true;
    disconnect();
    cancelTimer();
    pa_threaded_mainloop_unlock(mainloop);
    // Joins the loop's thread: no callback runs after this.
    pa_threaded_mainloop_stop(mainloop);
    pa_threaded_mainloop_free(mainloop);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // From the thread of a recording that takes the source, with the loop's lock
  // held: from now on pieces and notices go to sink, notices held back first.
  void attach(platform::AudioSink taker) {
    sink = std::move(taker);
    if (!heldNotices.empty()) pa_mainloop_api_once(api, &Session::onAttached, this);
  }

  // Loop thread, from here on.

  static void onAttached(pa_mainloop_api*, void* self) {
    auto& session = *static_cast<Session*>(self);
    for (const std::string& notice : std::exchange(session.heldNotices, {})) {
      session.sink->onNotice(notice);
    }
  }

  // Until a recording takes the source, pieces are dropped (they come before
  // its first frame, where the file cuts them anyway) and notices are held.
  void tell(const std::string& notice) {
    if (sink && heldNotices.empty()) {
      sink->onNotice(notice);
    } else {
      heldNotices.push_back(notice);
    }
  }

  void connect() {
    context = pa_context_new(api, "QuilloryCapture");
    if (!context) return fail("cannot create a sound server context");
    pa_context_set_state_callback(context, &Session::onContextState, this);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      return fail(contextError());
    }
    startTimer(kConnectLimit, &Session::onConnectLimit);
  }

  static void onContextState(pa_context* context, void* self) {
    auto& session = *static_cast<Session*>(self);
    switch (pa_context_get_state(context)) {
      case PA_CONTEXT_READY:
        return session.openStream();
      case PA_CONTEXT_FAILED:
      case PA_CONTEXT_TERMINATED:
        return session.fail(session.contextError());
      default:
        return;
    }
  }

  void openStream() {
    stream = pa_stream_new(context, "System audio", &kFormat, nullptr);
    if (!stream) return fail(contextError());
    pa_stream_set_state_callback(stream, &Session::onStreamState, this);
    pa_stream_set_read_callback(stream, &Session::onReadable, this);
    pa_stream_set_latency_update_callback(stream, &Session::onTimingUpdate, this);
    pa_stream_set_suspended_callback(stream, &Session::onDiscontinuity, this);
    pa_stream_set_moved_callback(stream, &Session::onDiscontinuity, this);
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.tlength = attributes.prebuf = attributes.minreq = static_cast<uint32_t>(-1);
    attributes.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(kFragment, &kFormat));
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_record(stream, "@DEFAULT_MONITOR@", &attributes, flags) < 0) {
      fail("cannot record the default sink's monitor: " + contextError());
    }
  }

  static void onStreamState(pa_stream* stream, void* self) {
    auto& session = *static_cast<Session*>(self);
    switch (pa_stream_get_state(stream)) {
      case PA_STREAM_READY:
        session.cancelTimer();
        if (session.warned) session.tell(kBackNotice);
        session.warned = false;
        session.streamed = true;
        return;
      case PA_STREAM_FAILED:
      case PA_STREAM_TERMINATED:
        return session.fail("cannot record the default sink's monitor: " + session.contextError());
      default:
        return;
    }
  }

  // The first timing update after the stream starts, or after a discontinuity,
  // anchors the count; unread data waits for it in the stream's buffer.
  static void onTimingUpdate(pa_stream* stream, void* self) {
    auto& session = *static_cast<Session*>(self);
    const platform::MediaTime receivedAt = session.clock.now();
    if (!session.timing.anchored() && !pa_stream_is_suspended(stream)) {
      if (const pa_timing_info* info = pa_stream_get_timing_info(stream)) {
        if (auto hostTime = readIndexHostTime(*info, kFormat, receivedAt)) {
          session.timing.anchor(info->read_index / kFrameBytes, *hostTime);
          session.position = info->read_index / kFrameBytes;
        }
      }
    }
    session.read();
  }

  // While suspended the server delivers nothing, and a moved stream has
  // another device's latency: either way the count starts again.
  static void onDiscontinuity(pa_stream* stream, void* self) {
    auto& session = *static_cast<Session*>(self);
    session.timing.forget();
    if (!pa_stream_is_suspended(stream)) {
      if (pa_operation* update = pa_stream_update_timing_info(stream, nullptr, nullptr)) {
        pa_operation_unref(update);
      }
    }
  }

  static void onReadable(pa_stream*, size_t, void* self) { static_cast<Session*>(self)->read(); }

  void read() {
    while (stream && timing.anchored() && pa_stream_readable_size(stream) > 0) {
      const void* data = nullptr;
      size_t bytes = 0;
      if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
      const int64_t frames = static_cast<int64_t>(bytes) / kFrameBytes;
      // A hole (no data) keeps its place in the count.
      if (data && frames > 0) deliver(static_cast<const float*>(data), frames);
      position += frames;
      pa_stream_drop(stream);
    }
  }

  void deliver(const float* samples, int64_t frames) {
    if (!sink) return;
    auto payload = std::make_shared<platform::AudioPayload>();
    payload->samples.assign(samples, samples + frames * kChannels);
    payload->channels = kChannels;
    payload->sampleRate = kSampleRate;
    platform::MediaSample sample;
    sample.audio = std::move(payload);
    sample.timing = platform::SampleTiming{platform::MediaTime::make(frames, kSampleRate),
                                           timing.timeOf(position), platform::MediaTime::invalid()};
    sink->onAudio(sample);
  }

  static void onConnectLimit(pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
    auto& session = *static_cast<Session*>(self);
    session.fail("the sound server did not answer within " +
                 std::to_string(kConnectLimit / 1'000'000) + " s");
  }

  static void onRetry(pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
    auto& session = *static_cast<Session*>(self);
    session.cancelTimer();
    session.connect();
  }

  // The connection is over: silence until the next attempt succeeds.
  void fail(const std::string& reason) {
    disconnect();
    if (!warned) {
      warned = true;
      tell(streamed ? lostWarning(reason) : unavailableWarning(reason));
    }
    if (!stopping) startTimer(kRetryPause, &Session::onRetry);
  }

  void disconnect() {
    timing.forget();
    if (stream) {
      pa_stream_set_state_callback(stream, nullptr, nullptr);
      pa_stream_set_read_callback(stream, nullptr, nullptr);
      pa_stream_set_latency_update_callback(stream, nullptr, nullptr);
      pa_stream_set_suspended_callback(stream, nullptr, nullptr);
      pa_stream_set_moved_callback(stream, nullptr, nullptr);
      if (pa_stream_get_state(stream) == PA_STREAM_READY) pa_stream_disconnect(stream);
      pa_stream_unref(stream);
      stream = nullptr;
    }
    if (context) {
      pa_context_set_state_callback(context, nullptr, nullptr);
      pa_context_disconnect(context);
      pa_context_unref(context);
      context = nullptr;
    }
  }

  void startTimer(pa_usec_t delay, pa_time_event_cb_t callback) {
    cancelTimer();
    timeval due{};
    pa_timeval_add(pa_gettimeofday(&due), delay);
    timer = api->time_new(api, &due, callback, this);
  }

  void cancelTimer() {
    if (timer) api->time_free(timer);
    timer = nullptr;
  }

  std::string contextError() const {
    return context ? pa_strerror(pa_context_errno(context)) : "no sound server context";
  }

  platform::HostClock& clock;
  pa_threaded_mainloop* const mainloop;
  pa_mainloop_api* const api;

  // Loop thread.
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
  pa_time_event* timer = nullptr;  // the connect limit, or the pause before a retry
  bool stopping = false;
  bool streamed = false;  // a stream was ever ready
  bool warned = false;    // the current outage has been warned of
  StreamPositionClock timing{kSampleRate};
  int64_t position = 0;                     // frames: the stream's read index
  std::optional<platform::AudioSink> sink;  // the taker's, once attached
  std::vector<std::string> heldNotices;     // until attached
};

class PulseAudioSource : public platform::AudioSource {
 public:
  explicit PulseAudioSource(std::unique_ptr<Session> session) : session_(std::move(session)) {}

 private:
  std::unique_ptr<Session> session_;  // stops at once when destroyed
};

platform::Result<std::unique_ptr<Session>> startSession(platform::HostClock& clock) {
  auto session = std::make_unique<Session>(clock);
  if (!session->mainloop) {
    return platform::Error{"PulseAudioSource", -1, "cannot create the sound server's event loop"};
  }
  pa_threaded_mainloop_lock(session->mainloop);
  session->connect();
  pa_threaded_mainloop_unlock(session->mainloop);
  if (pa_threaded_mainloop_start(session->mainloop) < 0) {
    return platform::Error{"PulseAudioSource", -1, "cannot start the sound server's event loop"};
  }
  return session;
}

class PulseAudioSources : public platform::AudioSourceFactory {
 public:
  // The first source starts listening now, for the first recording to take.
  explicit PulseAudioSources(platform::HostClock& clock) : clock_(clock) {
    if (auto session = startSession(clock)) listening_ = std::move(*session);
  }

  platform::Result<std::unique_ptr<platform::AudioSource>> startAudio(
      platform::AudioSink sink) override {
    auto session = takeListening();
    if (!session) return session.error();
    Session& started = **session;
    pa_threaded_mainloop_lock(started.mainloop);
    started.attach(std::move(sink));
    pa_threaded_mainloop_unlock(started.mainloop);
    return std::unique_ptr<platform::AudioSource>(
        std::make_unique<PulseAudioSource>(std::move(*session)));
  }

 private:
  platform::Result<std::unique_ptr<Session>> takeListening() {
    std::lock_guard lock(mutex_);
    if (listening_) return std::move(listening_);
    return startSession(clock_);
  }

  platform::HostClock& clock_;
  std::mutex mutex_;
  // The source started with the factory, until taken; guarded by mutex_.
  std::unique_ptr<Session> listening_;
};

}  // namespace

std::unique_ptr<platform::AudioSourceFactory> makePulseAudioSources(platform::HostClock& clock) {
  return std::make_unique<PulseAudioSources>(clock);
}

}  // namespace qc::linux_desktop
