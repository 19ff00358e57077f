#include "capture/file_writer.h"

#include "capture/capture_errors.h"
#include "capture/encoder_settings.h"
#include "output/standard_streams.h"

namespace qc {

platform::Result<FileWriter> setUpWriter(platform::AssetWriterFactory& writers,
                                         const std::string& path, size_t width, size_t height,
                                         int64_t fps) {
  auto created = writers.createWriter(path);
  if (!created) return created.error();
  FileWriter file{std::move(created).value(), nullptr, nullptr};

  file.videoInput = file.writer->makeVideoInput(CaptureVideoSettings(width, height, fps));
  if (!file.writer->canAddInput(*file.videoInput)) {
    file.writer->cancelWriting();
    return cannotAddVideoInputError();
  }
  file.writer->addInput(file.videoInput);

  file.audioInput = file.writer->makeAudioInput(CaptureAudioSettings());
  if (!file.writer->canAddInput(*file.audioInput)) {
    file.writer->cancelWriting();
    return cannotAddAudioInputError();
  }
  file.writer->addInput(file.audioInput);

  if (auto started = file.writer->startWriting(); !started) {
    file.writer->cancelWriting();
    return started.error();
  }
  return file;
}

void finishWriter(FileWriter file, const PipelineStats& stats, double nowSeconds, int64_t fps,
                  std::function<void()> completion) {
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

  if (file.videoInput) file.videoInput->markAsFinished();
  if (file.audioInput) file.audioInput->markAsFinished();
  file.writer->finishWriting([writer = file.writer, completion = std::move(completion)] {
    if (writer->status() != platform::WriterStatus::completed) {
      if (auto error = writer->error()) {
        output::log(output::LogSource::captureEngine, "finishWriting error: %s\n",
                    error->description.c_str());
      }
    }
    if (completion) completion();
  });
}

}  // namespace qc
