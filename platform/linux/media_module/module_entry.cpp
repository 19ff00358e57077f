#include "platform/linux/media_module/module_entry.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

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

}  // namespace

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

}  // namespace qc::linux_desktop
