#include "platform/linux/media_module/media_module.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <string>

#include "platform/linux/media_module/audio_module_entry.h"
#include "platform/linux/media_module/media_module_entry.h"

namespace qc::linux_desktop {
namespace {

platform::Error moduleError(const std::string& description) {
  return {"QuilloryCapture.MediaModule", 1, description};
}

// Beside the program's own file, never from the environment or the current
// folder: the module runs with the program's rights.
platform::Result<std::string> modulePath(const std::string& file) {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return moduleError("the program cannot find its own location");
  const std::string program(self, static_cast<size_t>(length));
  return program.substr(0, program.rfind('/') + 1) + file;
}

// The entry of the module called what ("media", "audio"). Never closed: see
// the class comment.
platform::Result<void*> moduleEntry(const std::string& what, const char* entry) {
  auto path = modulePath("libquillorycapture-" + what + ".so");
  if (!path) return path.error();
  void* module = dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    return moduleError("the " + what + " module cannot be loaded: " + std::string(dlerror()));
  }
  void* found = dlsym(module, entry);
  if (!found) return moduleError("the " + what + " module " + *path + " has no entry " + entry);
  return found;
}

}  // namespace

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
      [](const std::string& line) { platform::reportProcessNotice(line); }));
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
