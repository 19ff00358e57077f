#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/asset_writer.h"

namespace qc::sim {

class SimAssetWriterInput : public platform::AssetWriterInput {
 public:
  bool realTime = false;
  bool ready = true;
  bool finished = false;
  std::vector<platform::SampleBuffer> appended;

  void setExpectsMediaDataInRealTime(bool value) override { realTime = value; }
  bool isReadyForMoreMediaData() override { return ready; }
  bool appendSampleBuffer(const platform::SampleBuffer& sample) override {
    appended.push_back(sample);
    return true;
  }
  void markAsFinished() override { finished = true; }
};

class SimAssetWriter : public platform::AssetWriter {
 public:
  std::string path;
  long currentStatus = platform::kWriterStatusUnknown;
  std::vector<std::shared_ptr<SimAssetWriterInput>> inputs;

  std::shared_ptr<platform::AssetWriterInput> makeVideoInput(const platform::VideoSettings&) override {
    return std::make_shared<SimAssetWriterInput>();
  }
  std::shared_ptr<platform::AssetWriterInput> makeAudioInput(const platform::AudioSettings&) override {
    return std::make_shared<SimAssetWriterInput>();
  }
  bool canAddInput(const platform::AssetWriterInput&) override { return true; }
  void addInput(std::shared_ptr<platform::AssetWriterInput> input) override {
    inputs.push_back(std::static_pointer_cast<SimAssetWriterInput>(input));
  }
  bool startWriting() override {
    currentStatus = platform::kWriterStatusWriting;
    return true;
  }
  long status() override { return currentStatus; }
  std::optional<platform::Error> error() override { return std::nullopt; }
  void startSessionAtSourceTime(platform::MediaTime) override {}
  void finishWriting(std::function<void()> completion) override {
    currentStatus = platform::kWriterStatusCompleted;
    completion();
  }
};

class SimAssetWriters : public platform::AssetWriterFactory {
 public:
  std::vector<std::shared_ptr<SimAssetWriter>> created;

  std::shared_ptr<platform::AssetWriter> createWriter(const std::string& path,
                                                      std::optional<platform::Error>&) override {
    auto writer = std::make_shared<SimAssetWriter>();
    writer->path = path;
    created.push_back(writer);
    return writer;
  }
};

}  // namespace qc::sim
