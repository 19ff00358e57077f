#include "platform/linux/media_module/media_module.h"

#include "platform/linux/media_module/audio_module_entry.h"
#include "platform/linux/media_module/media_module_entry.h"
#include "platform/linux/media_module/module_entry.h"

namespace qc::linux_desktop {

MediaModule::~MediaModule() {
  std::lock_guard lock(mutex_);
  if (loading_.valid()) loading_.wait();
}

void MediaModule::beginLoading() {
  std::lock_guard lock(mutex_);
  if (!loading_.valid()) loading_ = std::async(std::launch::async, [this] { load(); });
}

void MediaModule::load() {
  if (auto entry = moduleEntry("audio", kAudioModuleEntry)) {
    audioSources_ = reinterpret_cast<AudioModuleEntry>(*entry)()->makeAudioSources(clock_);
    audioLoaded_.set_value(audioSources_.get());
  } else {
    audioLoaded_.set_value(entry.error());
  }
  auto entry = moduleEntry("media", kMediaModuleEntry);
  if (!entry) {
    mediaLoaded_.set_value(entry.error());
    return;
  }
  mediaLoaded_.set_value(reinterpret_cast<MediaModuleEntry>(*entry)(
      [](const std::string& line) { platform::reportProcessNotice(line); }, codecs_));
}

platform::Result<MediaServices*> MediaModule::services() {
  beginLoading();
  return media_.get();
}

platform::Result<platform::AudioSourceFactory*> MediaModule::audioSources() {
  beginLoading();
  return audio_.get();
}

}  // namespace qc::linux_desktop
