#include "platform/linux/media_module/codecs_module_entry.h"
#include "platform/linux/media/ffmpeg_log.h"

extern "C" __attribute__((visibility("default"))) qc::linux_desktop::CodecServices*
qc_codec_services(qc::platform::ProcessNoticeSink notices) {
  qc::platform::setProcessNoticeSink(std::move(notices));
  // Its own copy of the log's state, which its encoders' probes quieten.
  qc::linux_desktop::routeFfmpegLogToNotices();
  return &qc::linux_desktop::linkedCodecServices();
}

// The program and the module agree on the entry's type at compile time.
static_assert(std::is_same_v<decltype(&qc_codec_services), qc::linux_desktop::CodecModuleEntry>);
