#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/asset_writer.h"

namespace qc::sim {

// A writer input that records every append (with the sample's timing) and can
// be made not ready or failing. Thread-safe: the engine appends on its sample
// queue while the test scripts and inspects.
class SimAssetWriterInput : public platform::AssetWriterInput {
 public:
  enum class Kind { Video, Audio };
  explicit SimAssetWriterInput(Kind kind) : kind(kind) {}

  const Kind kind;
  std::optional<platform::VideoSettings> videoSettings;
  std::optional<platform::AudioSettings> audioSettings;
  std::atomic<bool> ready{true};
  std::atomic<bool> failAppends{false};
  // Runs inside every append before it is recorded (set it before samples flow).
  std::function<void()> duringAppend;

  bool isReadyForMoreMediaData() override { return ready; }
  bool appendSampleBuffer(const platform::SampleBuffer& sample) override {
    if (duringAppend) duringAppend();
    std::lock_guard<std::mutex> lock(mutex_);
    ++attempts_;
    if (failAppends) return false;
    appended_.push_back(sample);
    return true;
  }
  void markAsFinished() override { finished_ = true; }

  bool finished() const { return finished_; }
  // Successful appends, in order.
  std::vector<platform::SampleBuffer> appended() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return appended_;
  }
  int attempts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return attempts_;
  }

 private:
  mutable std::mutex mutex_;
  std::atomic<bool> finished_{false};
  std::vector<platform::SampleBuffer> appended_;
  int attempts_ = 0;
};

// What a new writer is told to do; the factory hands it to every writer.
struct SimWriterScript {
  bool refuseVideoInput = false;
  bool refuseAudioInput = false;
  bool startWritingFails = false;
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
class SimAssetWriter : public platform::AssetWriter {
 public:
  SimAssetWriter(std::string path, SimWriterScript script, std::shared_ptr<SimFiles> files)
      : path(std::move(path)), script_(std::move(script)), files_(std::move(files)) {}

  const std::string path;

  std::shared_ptr<platform::AssetWriterInput> makeVideoInput(
      const platform::VideoSettings& settings) override {
    auto input = std::make_shared<SimAssetWriterInput>(SimAssetWriterInput::Kind::Video);
    input->videoSettings = settings;
    std::lock_guard<std::mutex> lock(mutex_);
    video_ = input;
    return input;
  }
  std::shared_ptr<platform::AssetWriterInput> makeAudioInput(
      const platform::AudioSettings& settings) override {
    auto input = std::make_shared<SimAssetWriterInput>(SimAssetWriterInput::Kind::Audio);
    input->audioSettings = settings;
    std::lock_guard<std::mutex> lock(mutex_);
    audio_ = input;
    return input;
  }
  bool canAddInput(const platform::AssetWriterInput& input) override {
    const auto kind = static_cast<const SimAssetWriterInput&>(input).kind;
    return kind == SimAssetWriterInput::Kind::Video ? !script_.refuseVideoInput
                                                    : !script_.refuseAudioInput;
  }
  void addInput(std::shared_ptr<platform::AssetWriterInput> input) override {
    std::lock_guard<std::mutex> lock(mutex_);
    added_.push_back(std::static_pointer_cast<SimAssetWriterInput>(input));
  }
  platform::Result<void> startWriting() override {
    if (script_.startWritingFails) {
      setStatus(platform::WriterStatus::failed);
      return platform::Error{"SimAssetWriter", 3, "The writer cannot start at " + path};
    }
    setStatus(platform::WriterStatus::writing);
    return {};
  }
  platform::WriterStatus status() override { return status_; }
  std::optional<platform::Error> error() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
  }
  void startSessionAtSourceTime(platform::MediaTime time) override {
    std::lock_guard<std::mutex> lock(mutex_);
    sessionStarts_.push_back(time);
  }
  void finishWriting(std::function<void()> completion) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++finishCalls_;
      if (script_.holdFinish) {
        pendingFinish_ = std::move(completion);
        return;
      }
    }
    finish(std::move(completion));
  }
  void cancelWriting() override {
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
    std::function<void()> completion;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      completion = std::move(pendingFinish_);
      pendingFinish_ = nullptr;
    }
    if (completion) finish(std::move(completion));
  }

  // Inspection.
  std::shared_ptr<SimAssetWriterInput> videoInput() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return video_;
  }
  std::shared_ptr<SimAssetWriterInput> audioInput() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return audio_;
  }
  std::vector<std::shared_ptr<SimAssetWriterInput>> addedInputs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return added_;
  }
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
  void finish(std::function<void()> completion) {
    if (script_.finishError) {
      setError(script_.finishError);
      setStatus(platform::WriterStatus::failed);
    } else if (status_ == platform::WriterStatus::writing) {
      setStatus(platform::WriterStatus::completed);
    }
    completion();
  }

  const SimWriterScript script_;
  const std::shared_ptr<SimFiles> files_;
  mutable std::mutex mutex_;
  std::atomic<platform::WriterStatus> status_{platform::WriterStatus::unknown};
  std::optional<platform::Error> error_;
  std::shared_ptr<SimAssetWriterInput> video_;
  std::shared_ptr<SimAssetWriterInput> audio_;
  std::vector<std::shared_ptr<SimAssetWriterInput>> added_;
  std::vector<platform::MediaTime> sessionStarts_;
  int finishCalls_ = 0;
  int cancelCalls_ = 0;
  std::function<void()> pendingFinish_;
};

class SimAssetWriters : public platform::AssetWriterFactory {
 public:
  SimWriterScript script;
  // When set, creation fails with this error.
  std::optional<platform::Error> creationError;
  // Runs at the start of every creation, on the creating thread.
  std::function<void()> beforeCreate;
  const std::shared_ptr<SimFiles> files = std::make_shared<SimFiles>();

  platform::Result<std::shared_ptr<platform::AssetWriter>> createWriter(
      const std::string& path) override {
    if (beforeCreate) beforeCreate();
    if (creationError) return *creationError;
    if (!files->create(path)) {
      return platform::Error{"SimAssetWriter", 17, "A file already exists at " + path};
    }
    auto writer = std::make_shared<SimAssetWriter>(path, script, files);
    std::lock_guard<std::mutex> lock(mutex_);
    created_.push_back(writer);
    return std::shared_ptr<platform::AssetWriter>(writer);
  }

  std::vector<std::shared_ptr<SimAssetWriter>> created() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return created_;
  }
  std::shared_ptr<SimAssetWriter> last() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return created_.empty() ? nullptr : created_.back();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<SimAssetWriter>> created_;
};

}  // namespace qc::sim
