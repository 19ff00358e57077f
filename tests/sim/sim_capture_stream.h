#pragma once

#include <memory>
#include <vector>

#include "platform/capture_stream.h"

namespace qc::sim {

// A capture stream the test drives: it records how it was made and delivers
// the samples the test hands it on the attached queue.
class SimCaptureStream : public platform::CaptureStream {
 public:
  platform::ContentFilter filter;
  platform::StreamConfiguration configuration;
  std::weak_ptr<platform::StreamDelegate> delegate;

  std::optional<platform::Error> addStreamOutput(std::weak_ptr<platform::StreamOutput> output,
                                                 long type,
                                                 std::shared_ptr<platform::SerialQueue> queue) override {
    outputs_.push_back({std::move(output), type, std::move(queue)});
    return std::nullopt;
  }
  void startCapture(std::function<void(std::optional<platform::Error>)> completion) override {
    completion(std::nullopt);
  }
  void stopCapture(std::function<void(std::optional<platform::Error>)> completion) override {
    completion(std::nullopt);
  }

 private:
  struct Attached {
    std::weak_ptr<platform::StreamOutput> output;
    long type;
    std::shared_ptr<platform::SerialQueue> queue;
  };
  std::vector<Attached> outputs_;
};

class SimCaptureStreams : public platform::CaptureStreamFactory {
 public:
  std::vector<std::shared_ptr<SimCaptureStream>> created;

  std::shared_ptr<platform::CaptureStream> createStream(
      const platform::ContentFilter& filter, const platform::StreamConfiguration& configuration,
      std::weak_ptr<platform::StreamDelegate> delegate) override {
    auto stream = std::make_shared<SimCaptureStream>();
    stream->filter = filter;
    stream->configuration = configuration;
    stream->delegate = std::move(delegate);
    created.push_back(stream);
    return stream;
  }
};

}  // namespace qc::sim
