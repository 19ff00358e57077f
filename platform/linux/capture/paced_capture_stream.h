#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/capture_stream.h"
#include "platform/linux/capture/screen_sample_outlet.h"
#include "platform/serial_queue.h"

namespace qc::linux_desktop {

// The start, the stop and the frame grid that every screen stream of the
// desktop shares. All of a stream's work runs as tasks on one serial queue of
// its own, in order: what the stream prepares before its start, the start
// with the loop that hands over one sample per frame interval, and the stop's
// completion, which therefore runs once the loop has ended, so no sample
// follows it. The loop holds the stream: a started stream runs until it is
// stopped or fails.
class PacedCaptureStream : public platform::CaptureStream,
                           public std::enable_shared_from_this<PacedCaptureStream> {
 public:
  platform::Result<void> attachOutput(std::weak_ptr<platform::StreamOutput> output,
                                      std::shared_ptr<platform::SerialQueue> queue) final;
  void start(Completion completion) final;
  void stop(Completion completion) final;

  // Ends the loop with this error, told through the delegate's
  // streamFailed, unless the stream is being stopped or already failed.
  // Any thread.
  void endWithError(const platform::Error& error);

 protected:
  // queue: the stream's own, where every call below runs. refusal: the error
  // a second start gets, whose description the stream fills in.
  PacedCaptureStream(std::shared_ptr<platform::SerialQueue> queue, platform::MediaTime interval,
                     std::weak_ptr<platform::StreamDelegate> delegate, platform::Error refusal);

  // Once, at the start: what the loop needs; an error fails the start.
  virtual platform::Result<void> begin() = 0;
  // Each frame interval: hands this tick's sample over with deliver(); an
  // error ends the stream.
  virtual platform::Result<void> tick() = 0;
  // After the last tick, before the delegate hears of a failure.
  virtual void end() {}

  // To the output's queue, never waiting for it.
  void deliver(const platform::MediaSample& sample);
  // One line for the user; the stream keeps running.
  void report(const std::string& notice);
  platform::SerialQueue& queue() { return *queue_; }
  const platform::MediaTime interval_;

 private:
  void run(const Completion& completion);
  // The frame grid; the error that ended it, none when stopped.
  std::optional<platform::Error> paceUntilStopped();

  const std::weak_ptr<platform::StreamDelegate> delegate_;
  const platform::Error refusal_;
  ScreenSampleOutlet outlet_;

  std::mutex mutex_;
  std::condition_variable wake_;            // signalled when stopping_ or failure_ is set
  bool started_ = false;                    // guarded by mutex_
  bool stopping_ = false;                   // guarded by mutex_
  std::optional<platform::Error> failure_;  // the first end; guarded by mutex_
  // Last: destroyed first, so a task still queued finds the rest whole.
  const std::shared_ptr<platform::SerialQueue> queue_;
};

// The configured frame interval, 1/60 s when none is set, and no shorter than
// a recording keeps.
platform::MediaTime frameIntervalOf(const platform::StreamSettings& configuration);

}  // namespace qc::linux_desktop
