#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/capture_stream.h"

namespace qc::sim {

// What a new stream is told to do; the factory hands it to every stream.
struct SimStreamScript {
  // Attaching the output fails with this error.
  std::optional<platform::Error> attachError;
  std::optional<platform::Error> startError;
  std::optional<platform::Error> stopError;
  // The start or stop completion waits for completeStart()/completeStop().
  bool holdStart = false;
  bool holdStop = false;
};

// A capture stream the test drives: it records how it was made and what was
// asked of it, and delivers the samples the test hands it on the queue of the
// attached output. It delivers whatever it is given, even after
// a stop, so that tests can probe late samples. Thread-safe.
class SimCaptureStream : public platform::CaptureStream,
                         public std::enable_shared_from_this<SimCaptureStream> {
 public:
  SimCaptureStream(platform::StreamContent content, platform::StreamSettings configuration,
                   std::weak_ptr<platform::StreamDelegate> delegate, SimStreamScript script)
      : content(std::move(content)),
        configuration(std::move(configuration)),
        delegate_(std::move(delegate)),
        script_(std::move(script)) {}

  const platform::StreamContent content;
  const platform::StreamSettings configuration;

  platform::Result<void> attachOutput(std::weak_ptr<platform::StreamOutput> output,
                                      std::shared_ptr<platform::SerialQueue> queue) override {
    if (script_.attachError) return *script_.attachError;
    std::lock_guard<std::mutex> lock(mutex_);
    output_ = {std::move(output), std::move(queue)};
    return {};
  }
  void start(Completion completion) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++startCalls_;
      if (script_.holdStart) {
        pendingStart_ = std::move(completion);
        return;
      }
    }
    completion(resultOf(script_.startError));
  }
  void stop(Completion completion) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++stopCalls_;
      if (script_.holdStop) {
        pendingStop_ = std::move(completion);
        return;
      }
    }
    completion(resultOf(script_.stopError));
  }

  // Posts the sample to the attached output's queue.
  void deliver(const platform::MediaSample& sample) {
    Attached attached;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!output_) return;
      attached = *output_;
    }
    attached.queue->post([self = shared_from_this(), output = attached.output, sample] {
      if (auto receiver = output.lock()) receiver->receiveScreenSample(*self, sample);
    });
  }
  // Returns once every sample delivered so far has been handled.
  void drain() {
    if (auto queue = outputQueue()) queue->drain();
  }
  // Tells the delegate, on the calling thread, that the stream stopped on an error.
  void failWithError(const platform::Error& error) {
    if (auto delegate = delegate_.lock()) delegate->streamFailed(*this, error);
  }
  // Run a held completion on the calling thread.
  void completeStart() { complete(pendingStart_, script_.startError); }
  void completeStop() { complete(pendingStop_, script_.stopError); }

  // The attached output's queue; none before an output is attached.
  std::shared_ptr<platform::SerialQueue> outputQueue() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_ ? output_->queue : nullptr;
  }
  int startCalls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return startCalls_;
  }
  int stopCalls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopCalls_;
  }

 private:
  struct Attached {
    std::weak_ptr<platform::StreamOutput> output;
    std::shared_ptr<platform::SerialQueue> queue;
  };

  void complete(Completion& pending, const std::optional<platform::Error>& error) {
    Completion completion;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      completion = std::move(pending);
      pending = nullptr;
    }
    if (completion) completion(resultOf(error));
  }
  static platform::Result<void> resultOf(const std::optional<platform::Error>& error) {
    if (error) return *error;
    return {};
  }

  const std::weak_ptr<platform::StreamDelegate> delegate_;
  const SimStreamScript script_;
  mutable std::mutex mutex_;
  std::optional<Attached> output_;
  int startCalls_ = 0;
  int stopCalls_ = 0;
  Completion pendingStart_;
  Completion pendingStop_;
};

class SimCaptureStreams : public platform::CaptureStreamFactory {
 public:
  SimStreamScript script;

  std::shared_ptr<platform::CaptureStream> createStream(
      const platform::StreamContent& content, const platform::StreamSettings& configuration,
      std::weak_ptr<platform::StreamDelegate> delegate) override {
    auto stream =
        std::make_shared<SimCaptureStream>(content, configuration, std::move(delegate), script);
    std::lock_guard<std::mutex> lock(mutex_);
    created_.push_back(stream);
    return stream;
  }

  std::vector<std::shared_ptr<SimCaptureStream>> created() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return created_;
  }
  std::shared_ptr<SimCaptureStream> last() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return created_.empty() ? nullptr : created_.back();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<SimCaptureStream>> created_;
};

}  // namespace qc::sim
