#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio_source.h"

namespace qc::sim {

// What the test sees of one started audio source: it plays the pieces and
// notices the test hands it into the sink, on the calling thread, for as long
// as the source has not been destroyed. Thread-safe.
class SimAudioFeed {
 public:
  explicit SimAudioFeed(platform::AudioSink sink) : sink_(std::move(sink)) {}

  // False once the source is gone (nothing is handed on then).
  bool play(const platform::MediaSample& piece) {
    std::lock_guard lock(mutex_);
    if (!running_) return false;
    sink_.onAudio(piece);
    return true;
  }
  bool notice(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (!running_) return false;
    sink_.onNotice(text);
    return true;
  }
  bool running() const {
    std::lock_guard lock(mutex_);
    return running_;
  }
  void stop() {
    std::lock_guard lock(mutex_);
    running_ = false;
  }

 private:
  mutable std::mutex mutex_;
  platform::AudioSink sink_;  // guarded by mutex_
  bool running_ = true;       // guarded by mutex_
};

class SimAudioSource : public platform::AudioSource {
 public:
  explicit SimAudioSource(std::shared_ptr<SimAudioFeed> feed) : feed_(std::move(feed)) {}
  ~SimAudioSource() override { feed_->stop(); }

 private:
  std::shared_ptr<SimAudioFeed> feed_;
};

class SimAudioSources : public platform::AudioSourceFactory {
 public:
  // Starting a source fails with this error.
  std::optional<platform::Error> startError;

  platform::Result<std::unique_ptr<platform::AudioSource>> startAudio(
      platform::AudioSink sink) override {
    if (startError) return *startError;
    auto feed = std::make_shared<SimAudioFeed>(std::move(sink));
    {
      std::lock_guard lock(mutex_);
      started_.push_back(feed);
    }
    return std::unique_ptr<platform::AudioSource>(std::make_unique<SimAudioSource>(feed));
  }

  std::shared_ptr<SimAudioFeed> last() const {
    std::lock_guard lock(mutex_);
    return started_.empty() ? nullptr : started_.back();
  }
  size_t startedCount() const {
    std::lock_guard lock(mutex_);
    return started_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<SimAudioFeed>> started_;
};

}  // namespace qc::sim
