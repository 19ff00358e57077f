#include "capture/capture_engine.h"
#include "capture/capture_errors.h"
#include "capture/encoder_settings.h"

namespace qc {

std::optional<platform::Error> CaptureEngine::setUpWriter(size_t width, size_t height) {
  auto created = platform_.assetWriters().createWriter(options_.outputPath);
  if (!created) return created.error();
  std::shared_ptr<platform::AssetWriter> writer = std::move(created).value();

  auto video = writer->makeVideoInput(CaptureVideoSettings(width, height, options_.fps));
  if (!writer->canAddInput(*video)) {
    writer->cancelWriting();
    return cannotAddVideoInputError();
  }
  writer->addInput(video);

  auto audio = writer->makeAudioInput(CaptureAudioSettings());
  if (!writer->canAddInput(*audio)) {
    writer->cancelWriting();
    return cannotAddAudioInputError();
  }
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
