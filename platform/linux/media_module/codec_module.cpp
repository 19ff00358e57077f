#include "platform/linux/media_module/codec_module.h"

#include <chrono>

#include "platform/linux/media_module/codecs_module_entry.h"
#include "platform/linux/media_module/module_entry.h"

namespace qc::linux_desktop {

CodecModule::~CodecModule() {
  std::lock_guard lock(mutex_);
  if (loading_.valid()) loading_.wait();
}

void CodecModule::request() {
  std::lock_guard lock(mutex_);
  if (loading_.valid()) return;
  loading_ = std::async(std::launch::async, [this] {
    auto entry = moduleEntry("codecs", kCodecModuleEntry);
    if (!entry) {
      loaded_.set_value(entry.error());
      return;
    }
    loaded_.set_value(reinterpret_cast<CodecModuleEntry>(*entry)(
        [](const std::string& line) { platform::reportProcessNotice(line); }));
  });
}

std::optional<platform::Result<CodecServices*>> CodecModule::poll() {
  if (services_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    return std::nullopt;
  }
  return services_.get();
}

platform::Result<CodecServices*> CodecModule::wait() {
  request();
  return services_.get();
}

}  // namespace qc::linux_desktop
