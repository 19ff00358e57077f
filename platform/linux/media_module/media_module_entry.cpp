#include "platform/linux/media_module/media_module_entry.h"

extern "C" __attribute__((visibility("default"))) qc::linux_desktop::MediaServices*
qc_media_services(qc::platform::ProcessNoticeSink notices) {
  qc::platform::setProcessNoticeSink(std::move(notices));
  return &qc::linux_desktop::linkedMediaServices();
}

// The program and the module agree on the entry's type at compile time.
static_assert(std::is_same_v<decltype(&qc_media_services), qc::linux_desktop::MediaModuleEntry>);
