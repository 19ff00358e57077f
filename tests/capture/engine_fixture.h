#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "capture/capture_engine.h"
#include "platform/main_queue.h"
#include "sim/sim_platform.h"
#include "support/captured_streams.h"
#include "test_samples.h"

namespace qc::test {

// The front end's defaults, writing to a path no earlier call gave.
EngineOptions defaultOptions();
// Options of a capture of one window.
EngineOptions windowCapture(uint32_t windowId);

// An engine on the simulated platform: one 1920x1080 display (id 1), one
// window (id 42, "Editor", 800x600 at 100,50), host clock at 1000 s, the
// content query answering at once, standard streams captured.
class EngineTest : public ::testing::Test {
 protected:
  EngineTest();
  ~EngineTest() override;

  std::shared_ptr<CaptureEngine> makeEngine(const EngineOptions& options = defaultOptions());
  // Makes and starts an engine; the start's result, or none if it has not ended.
  std::optional<std::optional<platform::Error>> start(
      const EngineOptions& options = defaultOptions());
  // Makes and starts an engine and expects the start to succeed.
  void startRecording(const EngineOptions& options = defaultOptions());

  std::shared_ptr<sim::SimCaptureStream> stream() { return platform.streams.last(); }
  // No stream was started or stopped: a start that failed keeps none (a
  // stream made ahead of the writer is let go unstarted).
  bool noStreamRan() const;
  std::shared_ptr<sim::SimAudioFeed> audio() { return platform.audio.last(); }
  std::shared_ptr<sim::SimMediaWriter> writer() { return platform.writers.last(); }
  std::shared_ptr<sim::SimWriterTrack> videoTrack() { return writer()->videoTrack(); }
  std::shared_ptr<sim::SimWriterTrack> audioTrack() { return writer()->audioTrack(); }

  // Whether the recorded window's bounds are polled: the poll (every 100 ms)
  // asks for the window again within the wait, the main queue running.
  bool windowBoundsPolledWithin(std::chrono::milliseconds wait);
  // Hands a screen sample to the stream and waits until the engine has handled it.
  void deliver(const platform::MediaSample& sample);
  // Hands a piece to the audio source and waits until the engine has handled it.
  void play(const platform::MediaSample& piece);
  void drainSamples();
  // Stops the engine and waits (turning the main queue) for the completion.
  void stopAndWait();
  // Turns the main queue until done() holds; false if that takes over 10 s.
  bool runMainUntil(const std::function<bool()>& done);
  // Everything written on standard error so far (after draining the samples).
  std::string err();
  // What standard error received since the last call (or since the start).
  std::string newErr();
  std::string out() { return captured.out(); }

  CapturedStreams captured;  // first in, last out: outlives every queue
  sim::SimPlatform platform;
  platform::MainQueue mainQueue;
  std::shared_ptr<CaptureEngine> engine;

 private:
  size_t errSeen_ = 0;
};

}  // namespace qc::test
