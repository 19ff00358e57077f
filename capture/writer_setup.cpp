#include "capture/capture_engine.h"
#include "capture/capture_errors.h"
#include "capture/encoder_settings.h"

namespace qc {

std::optional<platform::Error> CaptureEngine::setUpWriter(size_t width, size_t height) {
  std::optional<platform::Error> creationError;
  std::shared_ptr<platform::AssetWriter> writer =
      platform_.assetWriters().createWriter(outputPath_, creationError);
  if (!writer) {
    return creationError.value_or(
        platform::Error{kCaptureErrorDomain, 0, "Cannot create AVAssetWriter at " + outputPath_});
  }

  auto video = writer->makeVideoInput(CaptureVideoSettings(width, height, fps_));
  video->setExpectsMediaDataInRealTime(true);
  if (!writer->canAddInput(*video)) return cannotAddVideoInputError();
  writer->addInput(video);

  auto audio = writer->makeAudioInput(CaptureAudioSettings());
  audio->setExpectsMediaDataInRealTime(true);
  if (!writer->canAddInput(*audio)) return cannotAddAudioInputError();
  writer->addInput(audio);

  // A writer that does not reach the writing state takes no samples, and
  // finishing it reports its error.
  writer->startWriting();

  assetWriter_ = std::move(writer);
  videoInput_ = std::move(video);
  audioInput_ = std::move(audio);
  sessionStarted_ = false;
  framesWritten_ = 0;
  loggedAppendFailure_ = false;
  return std::nullopt;
}

}  // namespace qc
