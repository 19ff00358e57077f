#include "capture/audio_cut.h"

#include <memory>

namespace qc {

std::optional<platform::MediaSample> audioFrom(const platform::MediaSample& piece,
                                               platform::MediaTime start) {
  const platform::MediaTime time = piece.presentationTime();
  if (!piece.audio || !time.isValid() || !start.isValid()) return piece;
  const platform::MediaTime lead = platform::subtract(start, time);
  if (lead.value <= 0) return piece;
  const platform::AudioPayload& audio = *piece.audio;
  const auto frames = static_cast<int64_t>(audio.frameCount());
  const int64_t cut = (lead.value * audio.sampleRate + lead.timescale / 2) / lead.timescale;
  if (cut >= frames) return std::nullopt;
  if (cut == 0) return piece;

  auto tail = std::make_shared<platform::AudioPayload>();
  tail->channels = audio.channels;
  tail->sampleRate = audio.sampleRate;
  tail->samples.assign(audio.samples.begin() + cut * audio.channels, audio.samples.end());
  platform::SampleTiming timing = *piece.timing;
  timing.presentationTime = platform::add(time, platform::MediaTime::make(cut, audio.sampleRate));
  timing.duration = platform::MediaTime::make(frames - cut, audio.sampleRate);
  platform::MediaSample kept = piece.copyWithTiming(timing);
  kept.audio = std::move(tail);
  return kept;
}

platform::MediaTime audioEnd(const platform::MediaSample& piece) {
  if (!piece.audio || piece.audio->sampleRate <= 0) return platform::MediaTime::invalid();
  return platform::add(piece.presentationTime(),
                       platform::MediaTime::make(static_cast<int64_t>(piece.audio->frameCount()),
                                                 piece.audio->sampleRate));
}

}  // namespace qc
