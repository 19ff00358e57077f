#include "capture/start_sequence.h"

#include "capture/capture_target.h"
#include "output/records.h"
#include "output/standard_streams.h"
#include "platform/frame_rate.h"

namespace qc {
namespace {

platform::StreamSettings streamConfiguration(size_t width, size_t height, int32_t rate) {
  platform::StreamSettings configuration;
  configuration.width = width;
  configuration.height = height;
  configuration.frameInterval = platform::MediaTime::make(1, rate);
  return configuration;
}

// The rate the recording runs at, said once where it is not the one asked for.
int32_t frameRateOf(int64_t fps) {
  const int32_t rate = platform::recordedFrameRate(fps);
  if (fps <= 0) {
    output::log(output::LogSource::captureEngine, "fps %ld is no frame rate; recording at %d fps\n",
                fps, rate);
  } else if (fps != rate) {
    output::log(output::LogSource::captureEngine,
                "fps %ld is faster than a recording can keep; recording at %d fps\n", fps, rate);
  }
  return rate;
}

}  // namespace

StartSequence::StartSequence(const EngineOptions& options, platform::Platform& platform,
                             std::shared_ptr<platform::SerialQueue> sampleQueue,
                             std::weak_ptr<platform::StreamOutput> output,
                             std::weak_ptr<platform::StreamDelegate> delegate)
    : options_(options),
      platform_(platform),
      sampleQueue_(std::move(sampleQueue)),
      output_(std::move(output)),
      delegate_(std::move(delegate)) {}

platform::Result<StartedCapture> StartSequence::run(const platform::RecordableContent& content) {
  output::log(output::LogSource::captureEngine, "shareable content: displays=%lu windows=%lu\n",
              content.displays.size(), content.windows.size());
  if (content.windows.empty()) {
    output::log(output::LogSource::captureEngine,
                "warning: no windows returned; verify Screen Recording permission for "
                "QuilloryCapture\n");
  }

  // A window id wins over every display option.
  auto target = options_.windowId ? chooseWindowTarget(options_, platform_, content)
                                  : chooseDisplayTarget(options_, platform_.screens(), content);
  if (!target) return target.error();
  // A window's first bounds record comes before any stream exists.
  if (const auto& window = target->window) {
    output::emitBoundsEvent(window->bounds.x, window->bounds.y, window->bounds.width,
                            window->bounds.height, window->scaleFactor);
  }
  const int32_t rate = frameRateOf(options_.fps);
  const platform::StreamSettings configuration =
      streamConfiguration(target->width, target->height, rate);

  // The stream first: it can get ready while the writer loads its encoder.
  auto stream = platform_.captureStreams().createStream(target->content, configuration, delegate_);
  auto writer = setUpWriter(platform_.mediaWriters(), options_.outputPath, target->width,
                            target->height, rate);
  if (!writer) return writer.error();
  if (auto attached = stream->attachOutput(output_, sampleQueue_); !attached) {
    (*writer)->cancel();
    return attached.error();
  }
  return StartedCapture{std::move(writer).value(), std::move(stream), target->window};
}

}  // namespace qc
