#pragma once

#include <memory>
#include <optional>

#include "capture/engine_options.h"
#include "capture/file_writer.h"
#include "capture/window_bounds.h"
#include "platform/capture_stream.h"
#include "platform/platform.h"
#include "platform/recordable_content.h"
#include "platform/result.h"
#include "platform/serial_queue.h"

namespace qc {

// What a start that got through makes: a started writer and a stream with its
// output attached, not yet started.
struct StartedCapture {
  std::shared_ptr<platform::MediaWriter> writer;
  std::shared_ptr<platform::CaptureStream> stream;
  std::optional<WindowPlacement> window;  // a window capture's placement, already reported
};

// The start from the recordable content to a stream ready to start: logs the
// content, resolves the target (window or display) and writes a window's
// first bounds record, configures the stream, sets up the writer, makes the
// stream and attaches its output to the sample queue. A step that fails after the file was created
// removes it again, so a failed start leaves nothing behind. Stores nothing of its own.
//
// Thread: the recordable-content query's completion, once per engine.
class StartSequence {
 public:
  StartSequence(const EngineOptions& options, platform::Platform& platform,
                std::shared_ptr<platform::SerialQueue> sampleQueue,
                std::weak_ptr<platform::StreamOutput> output,
                std::weak_ptr<platform::StreamDelegate> delegate);

  platform::Result<StartedCapture> run(const platform::RecordableContent& content);

 private:
  const EngineOptions& options_;
  platform::Platform& platform_;
  const std::shared_ptr<platform::SerialQueue> sampleQueue_;
  const std::weak_ptr<platform::StreamOutput> output_;
  const std::weak_ptr<platform::StreamDelegate> delegate_;
};

}  // namespace qc
