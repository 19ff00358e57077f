#include "platform/linux/audio/pulse_audio_source.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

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
  Session(platform::HostClock& clock, platform::AudioSink sink)
      : clock(clock),
        sink(std::move(sink)),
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

  // Loop thread, from here on.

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
        if (session.warned) session.sink.onNotice(kBackNotice);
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
    auto payload = std::make_shared<platform::AudioPayload>();
    payload->samples.assign(samples, samples + frames * kChannels);
    payload->channels = kChannels;
    payload->sampleRate = kSampleRate;
    platform::SampleBuffer sample;
    sample.audio = std::move(payload);
    sample.timing = platform::SampleTiming{platform::MediaTime::make(frames, kSampleRate),
                                           timing.timeOf(position), platform::MediaTime::invalid()};
    sink.onAudio(sample);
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
      sink.onNotice(streamed ? lostWarning(reason) : unavailableWarning(reason));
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
  const platform::AudioSink sink;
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
  int64_t position = 0;  // frames: the stream's read index
};

class PulseAudioSource : public platform::AudioSource {
 public:
  explicit PulseAudioSource(std::unique_ptr<Session> session) : session_(std::move(session)) {}

 private:
  std::unique_ptr<Session> session_;  // stops at once when destroyed
};

// A monitor hears nothing from before its stream flows, so sound already
// playing is in the file from its first frame only if the start waits for the
// first piece; briefly, and no longer once the server is known to be missing.
constexpr auto kFirstPieceWait = std::chrono::milliseconds(500);

// The first word from the source: a piece of sound or a notice. Any thread.
class FirstWord {
 public:
  void heard() {
    if (arrived_.load(std::memory_order_acquire)) return;
    {
      std::lock_guard lock(mutex_);
      arrived_.store(true, std::memory_order_release);
    }
    changed_.notify_all();
  }
  void waitFor(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [this] { return arrived_.load(std::memory_order_acquire); });
  }

 private:
  std::atomic<bool> arrived_{false};
  std::mutex mutex_;
  std::condition_variable changed_;  // with mutex_, when arrived_ is set
};

class PulseAudioSources : public platform::AudioSourceFactory {
 public:
  explicit PulseAudioSources(platform::HostClock& clock) : clock_(clock) {}

  platform::Result<std::unique_ptr<platform::AudioSource>> startAudio(
      platform::AudioSink sink) override {
    auto first = std::make_shared<FirstWord>();
    sink.onAudio = [first, onAudio = std::move(sink.onAudio)](const platform::SampleBuffer& piece) {
      first->heard();
      onAudio(piece);
    };
    sink.onNotice = [first, onNotice = std::move(sink.onNotice)](const std::string& notice) {
      first->heard();
      onNotice(notice);
    };
    auto session = std::make_unique<Session>(clock_, std::move(sink));
    if (!session->mainloop) {
      return platform::Error{"PulseAudioSource", -1, "cannot create the sound server's event loop"};
    }
    pa_threaded_mainloop_lock(session->mainloop);
    session->connect();
    pa_threaded_mainloop_unlock(session->mainloop);
    if (pa_threaded_mainloop_start(session->mainloop) < 0) {
      return platform::Error{"PulseAudioSource", -1, "cannot start the sound server's event loop"};
    }
    first->waitFor(kFirstPieceWait);
    return std::unique_ptr<platform::AudioSource>(
        std::make_unique<PulseAudioSource>(std::move(session)));
  }

 private:
  platform::HostClock& clock_;
};

}  // namespace

std::unique_ptr<platform::AudioSourceFactory> makePulseAudioSources(platform::HostClock& clock) {
  return std::make_unique<PulseAudioSources>(clock);
}

}  // namespace qc::linux_desktop
