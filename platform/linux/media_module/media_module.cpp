#include "platform/linux/media_module/media_module.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <string>

#include "platform/linux/media_module/media_module_entry.h"

namespace qc::linux_desktop {
namespace {

constexpr const char* kModuleFile = "libquillorycapture-media.so";

platform::Error moduleError(const std::string& description) {
  return {"QuilloryCapture.MediaModule", 1, description};
}

// Beside the program's own file, never from the environment or the current
// folder: the module runs with the program's rights.
platform::Result<std::string> modulePath() {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return moduleError("the program cannot find its own location");
  const std::string program(self, static_cast<size_t>(length));
  return program.substr(0, program.rfind('/') + 1) + kModuleFile;
}

platform::Result<MediaServices*> load() {
  auto path = modulePath();
  if (!path) return path.error();
  // Never closed: see the class comment.
  void* module = dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return moduleError(std::string("the media module cannot be loaded: ") + dlerror());
  auto entry = reinterpret_cast<MediaModuleEntry>(dlsym(module, kMediaModuleEntry));
  if (!entry)
    return moduleError("the media module " + *path + " has no entry " + kMediaModuleEntry);
  return entry([](const std::string& line) { platform::reportProcessNotice(line); });
}

}  // namespace

void MediaModule::beginLoading() {
  std::lock_guard lock(mutex_);
  if (!loaded_.valid()) loaded_ = std::async(std::launch::async, load).share();
}

platform::Result<MediaServices*> MediaModule::services() {
  beginLoading();
  std::shared_future<platform::Result<MediaServices*>> loaded;
  {
    std::lock_guard lock(mutex_);
    loaded = loaded_;
  }
  return loaded.get();
}

}  // namespace qc::linux_desktop
