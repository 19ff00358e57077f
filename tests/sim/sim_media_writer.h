#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/media_writer.h"

namespace qc::sim {

// A track that records every append (with the sample's timing) and can be
// made not ready or failing. Thread-safe: the engine appends on its sample
// queue while the test scripts and inspects.
class SimWriterTrack : public platform::WriterTrack {
 public:
  std::atomic<bool> ready{true};
  std::atomic<bool> failAppends{false};
  // Runs inside every append before it is recorded (set it before samples flow).
  std::function<void()> duringAppend;

  bool isReady() override { return ready; }
  bool append(const platform::MediaSample& sample) override {
    if (duringAppend) duringAppend();
    std::lock_guard<std::mutex> lock(mutex_);
    ++attempts_;
    if (failAppends) return false;
    appended_.push_back(sample);
    return true;
  }
  void end() override { ended_ = true; }

  bool ended() const { return ended_; }
  // Successful appends, in order.
  std::vector<platform::MediaSample> appended() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return appended_;
  }
  int attempts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return attempts_;
  }

 private:
  mutable std::mutex mutex_;
  std::atomic<bool> ended_{false};
  std::vector<platform::MediaSample> appended_;
  int attempts_ = 0;
};

// What a new writer is told to do; the factory hands it to every writer.
struct SimWriterScript {
  bool refuseVideo = false;
  bool refuseAudio = false;
  // The file is made, then the writer cannot start: it is removed again.
  bool startFails = false;
  // Finishing ends in the failed state with this error.
  std::optional<platform::Error> finishError;
  // Finishing waits for completeFinish() instead of calling back at once.
  bool holdFinish = false;
};

// The paths that hold a file, as writers create and remove them.
class SimFiles {
 public:
  // False when a file is there already.
  bool create(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    return paths_.insert(path).second;
  }
  void remove(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    paths_.erase(path);
  }
  bool exists(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return paths_.count(path) != 0;
  }

 private:
  mutable std::mutex mutex_;
  std::set<std::string> paths_;
};

// An MPEG-4 writer that records what the engine asks of it.
class SimMediaWriter : public platform::MediaWriter {
 public:
  using Completion = std::function<void(platform::Result<void>)>;

  SimMediaWriter(std::string path, platform::WriterSettings settings, SimWriterScript script,
                 std::shared_ptr<SimFiles> files)
      : path(std::move(path)),
        settings(std::move(settings)),
        script_(std::move(script)),
        files_(std::move(files)) {}

  const std::string path;
  const platform::WriterSettings settings;

  platform::WriterTrack& video() override { return *video_; }
  platform::WriterTrack& audio() override { return *audio_; }
  void startSession(platform::MediaTime time) override {
    std::lock_guard<std::mutex> lock(mutex_);
    sessionStarts_.push_back(time);
  }
  platform::WriterStatus status() override { return status_; }
  std::optional<platform::Error> error() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
  }
  void finish(Completion completion) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++finishCalls_;
      if (script_.holdFinish) {
        pendingFinish_ = std::move(completion);
        return;
      }
    }
    complete(std::move(completion));
  }
  void cancel() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++cancelCalls_;
    }
    setStatus(platform::WriterStatus::cancelled);
    files_->remove(path);
  }

  // Test controls.
  void setStatus(platform::WriterStatus status) { status_ = status; }
  void setError(std::optional<platform::Error> error) {
    std::lock_guard<std::mutex> lock(mutex_);
    error_ = std::move(error);
  }
  // Runs a held finish callback, on the calling thread.
  void completeFinish() {
    Completion completion;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      completion = std::move(pendingFinish_);
      pendingFinish_ = nullptr;
    }
    if (completion) complete(std::move(completion));
  }

  // Inspection.
  std::shared_ptr<SimWriterTrack> videoTrack() const { return video_; }
  std::shared_ptr<SimWriterTrack> audioTrack() const { return audio_; }
  std::vector<platform::MediaTime> sessionStarts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sessionStarts_;
  }
  int finishCalls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return finishCalls_;
  }
  int cancelCalls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return cancelCalls_;
  }
  bool finishPending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<bool>(pendingFinish_);
  }

 private:
  void complete(Completion completion) {
    if (script_.finishError) {
      setError(script_.finishError);
      setStatus(platform::WriterStatus::failed);
      completion(*script_.finishError);
      return;
    }
    if (status_ == platform::WriterStatus::writing) setStatus(platform::WriterStatus::completed);
    const auto failure = error();
    if (status_ != platform::WriterStatus::completed && failure) {
      completion(*failure);
    } else {
      completion({});
    }
  }

  const SimWriterScript script_;
  const std::shared_ptr<SimFiles> files_;
  const std::shared_ptr<SimWriterTrack> video_ = std::make_shared<SimWriterTrack>();
  const std::shared_ptr<SimWriterTrack> audio_ = std::make_shared<SimWriterTrack>();
  mutable std::mutex mutex_;
  std::atomic<platform::WriterStatus> status_{platform::WriterStatus::writing};
  std::optional<platform::Error> error_;
  std::vector<platform::MediaTime> sessionStarts_;
  int finishCalls_ = 0;
  int cancelCalls_ = 0;
  Completion pendingFinish_;
};

class SimMediaWriters : public platform::MediaWriters {
 public:
  SimWriterScript script;
  // When set, opening fails with this error.
  std::optional<platform::Error> openError;
  // Runs at the start of every opening, on the opening thread.
  std::function<void()> beforeOpen;
  const std::shared_ptr<SimFiles> files = std::make_shared<SimFiles>();

  platform::Result<std::shared_ptr<platform::MediaWriter>> open(
      const std::string& path, const platform::WriterSettings& settings) override {
    if (beforeOpen) beforeOpen();
    if (openError) return *openError;
    if (script.refuseVideo) return refusal(platform::WriterErrorCode::videoSettingsRefused);
    if (script.refuseAudio) return refusal(platform::WriterErrorCode::audioSettingsRefused);
    if (!files->create(path)) {
      return platform::Error{"SimMediaWriter", 17, "A file already exists at " + path};
    }
    if (script.startFails) {
      files->remove(path);
      return platform::Error{"SimMediaWriter", 3, "The writer cannot start at " + path};
    }
    auto writer = std::make_shared<SimMediaWriter>(path, settings, script, files);
    std::lock_guard<std::mutex> lock(mutex_);
    opened_.push_back(writer);
    return std::shared_ptr<platform::MediaWriter>(writer);
  }

  std::vector<std::shared_ptr<SimMediaWriter>> opened() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return opened_;
  }
  std::shared_ptr<SimMediaWriter> last() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return opened_.empty() ? nullptr : opened_.back();
  }

 private:
  static platform::Error refusal(platform::WriterErrorCode code) {
    return {platform::kWriterErrorDomain, static_cast<long>(code), "refused"};
  }

  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<SimMediaWriter>> opened_;
};

}  // namespace qc::sim
