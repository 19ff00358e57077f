#include "platform/linux/audio/pulse_audio_source.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/linux/monotonic_host_clock.h"
#include "support/captured_streams.h"
#include "support/silent_sound_server.h"
#include "support/virtual_desktop.h"

namespace qc::linux_desktop {
namespace {

using namespace std::chrono_literals;

// Audio pieces as the source hands them over, from its own thread.
class Collected {
 public:
  void add(const platform::MediaSample& sample) {
    std::lock_guard lock(mutex_);
    samples_.push_back(sample);
    changed_.notify_all();
  }
  // Waits (bounded) until a piece holds sound and the pieces cover a second;
  // false when that did not happen.
  bool waitForSound() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 15s, [&] {
      if (!samples_.empty() && peak(*samples_.back().audio) > 0.02f) heard_ = true;
      return heard_ && samples_.size() >= 100;
    });
  }
  bool waitForCount(size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 15s, [&] { return samples_.size() >= count; });
  }
  std::vector<platform::MediaSample> snapshot() {
    std::lock_guard lock(mutex_);
    return samples_;
  }
  static float peak(const platform::AudioPayload& audio) {
    float loudest = 0;
    for (float value : audio.samples) loudest = std::max(loudest, std::fabs(value));
    return loudest;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<platform::MediaSample> samples_;
  bool heard_ = false;
};

TEST(PulseAudioSource, RecordsTheDefaultSinkMonitorOnTheHostClock) {
  test::VirtualDesktop desktop({.sound = true});
  setenv("PULSE_SERVER", desktop.environment().at("PULSE_SERVER").c_str(), 1);
  const auto tone =
      std::filesystem::temp_directory_path() / ("qc-tone-" + std::to_string(getpid()) + ".wav");
  ASSERT_EQ(
      desktop.run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                   "sine=frequency=440:sample_rate=48000:duration=20", "-ac", "2", tone.string()}),
      0);

  MonotonicHostClock clock;
  Collected collected;
  std::vector<std::string> notices;
  const double startedAt = clock.seconds();
  auto started = makePulseAudioSources(clock)->startAudio(
      {[&](const platform::MediaSample& sample) { collected.add(sample); },
       [&](const std::string& notice) { notices.push_back(notice); }});
  ASSERT_TRUE(started) << started.error().description;
  auto source = std::move(*started);
  desktop.spawn({"paplay", "-d", "rec_sink", tone.string()});
  ASSERT_TRUE(collected.waitForSound());
  // A suspended sink delivers nothing; what follows must be timed after the
  // pause, not straight after the last piece.
  const size_t beforeSuspension = collected.snapshot().size();
  ASSERT_EQ(desktop.run({"pactl", "suspend-sink", "rec_sink", "1"}), 0);
  std::this_thread::sleep_for(1s);
  ASSERT_EQ(desktop.run({"pactl", "suspend-sink", "rec_sink", "0"}), 0);
  ASSERT_TRUE(collected.waitForCount(beforeSuspension + 50));
  const double stoppedAt = clock.seconds();
  source.reset();

  const auto samples = collected.snapshot();
  int jumps = 0;
  for (size_t index = 0; index < samples.size(); ++index) {
    const auto& sample = samples[index];
    ASSERT_TRUE(sample.audio);
    EXPECT_EQ(sample.audio->sampleRate, 48000);
    EXPECT_EQ(sample.audio->channels, 2);
    ASSERT_GT(sample.audio->frameCount(), 0u);
    ASSERT_TRUE(sample.timing && sample.presentationTime().isValid());
    EXPECT_EQ(sample.timing->duration,
              platform::MediaTime::make(sample.audio->frameCount(), 48000));
    if (index == 0) continue;
    // Timed by sample count: each piece starts where the previous one ended,
    // except across the suspension.
    const auto previousEnd =
        platform::add(samples[index - 1].presentationTime(), samples[index - 1].timing->duration);
    const double gap = platform::subtract(sample.presentationTime(), previousEnd).seconds();
    if (gap > 0.5) {
      ++jumps;
    } else {
      EXPECT_LE(std::fabs(gap), 1e-6) << "piece " << index;
    }
  }
  EXPECT_EQ(jumps, 1);
  // On the host clock: not before the recording began (less a generous
  // latency), and not after it ended by more than the sink's buffering: a
  // monitor's sample is timed when it is played, which can follow its reading.
  EXPECT_GT(samples.front().presentationTime().seconds(), startedAt - 2.0);
  EXPECT_LT(samples.back().presentationTime().seconds(), stoppedAt + 0.5);

  // Nothing is delivered once the source is gone.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(collected.snapshot().size(), samples.size());
  EXPECT_TRUE(notices.empty()) << notices.front();
  std::filesystem::remove(tone);
}

// A server that is not there, and one that accepts the connection and never
// answers: the source starts, never delivers, warns its sink once (never
// printing), and stops. The factory's first source listens from the start, so
// the missing server's warning comes before the source is taken, and waits
// for its sink; the silent one's comes after.
TEST(PulseAudioSource, AnUnreachableOrSilentServerGivesOneWarningAndNoSound) {
  const test::SilentSoundServer silent(std::filesystem::temp_directory_path() /
                                       ("qc-mute-" + std::to_string(getpid())));
  ASSERT_TRUE(silent.listening());

  for (const std::string& server :
       {std::string("unix:/nonexistent/qc-pulse/native"), silent.address()}) {
    SCOPED_TRACE(server);
    setenv("PULSE_SERVER", server.c_str(), 1);
    MonotonicHostClock clock;
    test::CapturedStreams captured;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> notices;
    bool delivered = false;
    const auto sources = makePulseAudioSources(clock);
    std::this_thread::sleep_for(300ms);
    auto started = sources->startAudio({[&](const platform::MediaSample&) {
                                          std::lock_guard lock(mutex);
                                          delivered = true;
                                        },
                                        [&](const std::string& notice) {
                                          std::lock_guard lock(mutex);
                                          notices.push_back(notice);
                                          changed.notify_all();
                                        }});
    ASSERT_TRUE(started) << started.error().description;
    auto source = std::move(*started);
    {
      std::unique_lock lock(mutex);
      ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return !notices.empty(); }));
    }
    // Later attempts to reach it fail quietly.
    std::this_thread::sleep_for(3s);
    source.reset();
    EXPECT_EQ(captured.err(), "");
    std::lock_guard lock(mutex);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].rfind("warning: system audio unavailable (", 0), 0u) << notices[0];
    EXPECT_FALSE(delivered);
  }
}

}  // namespace
}  // namespace qc::linux_desktop
