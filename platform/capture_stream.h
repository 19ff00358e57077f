#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/media_sample.h"
#include "platform/media_time.h"
#include "platform/recordable_content.h"
#include "platform/result.h"
#include "platform/serial_queue.h"

namespace qc::platform {

// What a stream captures: one display minus some windows, or one window on its
// own (independent of what covers it).
struct StreamContent {
  enum class Kind { display, window };
  Kind kind = Kind::display;
  DisplayInfo display;
  std::vector<WindowInfo> excludedWindows;
  WindowInfo window;

  static StreamContent forDisplay(DisplayInfo display, std::vector<WindowInfo> excluding) {
    return {Kind::display, display, std::move(excluding), {}};
  }
  static StreamContent forWindow(WindowInfo window) { return {Kind::window, {}, {}, window}; }
};

// What a stream is asked for. Screen samples are always BGRA images without
// the pointer drawn in.
struct StreamSettings {
  size_t width = 0;  // pixels; the image is scaled to this size
  size_t height = 0;
  MediaTime frameInterval = MediaTime::invalid();  // at most one frame per interval
};

class CaptureStream;

// Receives the screen's samples, on the queue given when it was attached; the
// system's audio comes from an AudioSource.
class StreamOutput {
 public:
  virtual ~StreamOutput() = default;
  virtual void receiveScreenSample(CaptureStream& stream, const MediaSample& sample) = 0;
};

// Told when the stream stops on its own because of an error, and of what the
// user should know while it runs (a slower way of grabbing, an image that
// could not be scaled); any thread.
class StreamDelegate {
 public:
  virtual ~StreamDelegate() = default;
  virtual void streamFailed(CaptureStream& stream, const Error& error) = 0;
  // One line of text, without a trailing newline; the stream keeps running.
  virtual void streamNotice(CaptureStream& stream, const std::string& notice) = 0;
};

// A running source of screen samples. Holds its outputs and its delegate
// weakly. Samples carry a frame status (complete or idle) and are timed on the
// host clock.
class CaptureStream {
 public:
  virtual ~CaptureStream() = default;
  using Completion = std::function<void(Result<void>)>;

  virtual Result<void> attachOutput(std::weak_ptr<StreamOutput> output,
                                    std::shared_ptr<SerialQueue> queue) = 0;
  // The completion runs once, on a thread of the stream's choosing.
  virtual void start(Completion completion) = 0;
  // May be called as soon as start has been called, before its
  // completion. No sample is handed to a queue after the completion runs; it
  // runs once, on a thread of the stream's choosing (never an output queue).
  virtual void stop(Completion completion) = 0;
};

class CaptureStreamFactory {
 public:
  virtual ~CaptureStreamFactory() = default;
  virtual std::shared_ptr<CaptureStream> createStream(const StreamContent& content,
                                                      const StreamSettings& configuration,
                                                      std::weak_ptr<StreamDelegate> delegate) = 0;
};

}  // namespace qc::platform
