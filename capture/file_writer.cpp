#include "capture/file_writer.h"

#include "capture/capture_errors.h"
#include "capture/encoder_settings.h"
#include "output/standard_streams.h"

namespace qc {

platform::Result<std::shared_ptr<platform::MediaWriter>> setUpWriter(
    platform::MediaWriters& writers, const std::string& path, size_t width, size_t height,
    int64_t fps) {
  auto opened =
      writers.open(path, {CaptureVideoSettings(width, height, fps), CaptureAudioSettings()});
  if (opened) return opened;
  const platform::Error& error = opened.error();
  if (error.domain == platform::kWriterErrorDomain) {
    switch (static_cast<platform::WriterErrorCode>(error.code)) {
      case platform::WriterErrorCode::videoSettingsRefused:
        return cannotAddVideoInputError();
      case platform::WriterErrorCode::audioSettingsRefused:
        return cannotAddAudioInputError();
    }
  }
  return error;
}

void finishWriter(std::shared_ptr<platform::MediaWriter> writer, const PipelineStats& stats,
                  double nowSeconds, int64_t fps, std::function<void()> completion) {
  double duration = 0.0;
  double effectiveFps = 0.0;
  if (stats.sessionWallStart > 0.0) {
    duration = nowSeconds - stats.sessionWallStart;
    if (duration > 0) effectiveFps = static_cast<double>(stats.framesWritten) / duration;
  }
  if (stats.framesWritten != 0) {
    output::log(output::LogSource::captureEngine,
                "finalizing — written=%lu complete=%lu idle=%lu synthetic=%lu dropped=%lu "
                "duration=%.1fs effectiveFps=%.1f (target=%ld)\n",
                stats.framesWritten, stats.framesComplete, stats.framesIdle, stats.framesSynthetic,
                stats.framesDropped, duration, effectiveFps, fps);
  } else {
    output::log(output::LogSource::captureEngine, "warning: finalizing with zero frames written\n");
  }

  writer->video().end();
  writer->audio().end();
  writer->finish([completion = std::move(completion)](platform::Result<void> finished) {
    if (!finished) {
      output::log(output::LogSource::captureEngine, "finishWriting error: %s\n",
                  finished.error().description.c_str());
    }
    if (completion) completion();
  });
}

}  // namespace qc
