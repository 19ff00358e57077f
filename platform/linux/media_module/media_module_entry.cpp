#include "platform/linux/media_module/media_module_entry.h"

extern "C" __attribute__((visibility("default"))) qc::linux_desktop::MediaServices*
qc_media_services(qc::platform::ProcessNoticeSink notices,
                  std::shared_ptr<qc::linux_desktop::CodecServicesAccess> codecs) {
  qc::platform::setProcessNoticeSink(std::move(notices));
  static const std::unique_ptr<qc::linux_desktop::MediaServices> services =
      qc::linux_desktop::makeMediaServices(std::move(codecs));
  return services.get();
}

// The program and the module agree on the entry's type at compile time.
static_assert(std::is_same_v<decltype(&qc_media_services), qc::linux_desktop::MediaModuleEntry>);
