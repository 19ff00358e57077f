#include "platform/linux/media/ffmpeg_log.h"

#include <cstdarg>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "platform/process_notices.h"

namespace qc::linux_desktop {
namespace {

// FFmpeg logs a line in pieces; each thread gathers its own until the newline.
thread_local std::string tPending;
thread_local int tPrintPrefix = 1;
thread_local bool tQuiet = false;

void logToNotices(void* context, int level, const char* format, va_list arguments) {
  if (level > AV_LOG_WARNING || tQuiet) return;
  char piece[1024];
  av_log_format_line2(context, level, format, arguments, piece, sizeof piece, &tPrintPrefix);
  tPending += piece;
  for (size_t end = tPending.find('\n'); end != std::string::npos; end = tPending.find('\n')) {
    const std::string line = tPending.substr(0, end);
    tPending.erase(0, end + 1);
    if (!line.empty()) platform::reportProcessNotice("FFmpeg: " + line);
  }
}

}  // namespace

void routeFfmpegLogToNotices() {
  av_log_set_level(AV_LOG_WARNING);
  av_log_set_callback(logToNotices);
}

QuietFfmpegLog::QuietFfmpegLog(bool quiet) : outer_(tQuiet) {
  tQuiet = tQuiet || quiet;
}

QuietFfmpegLog::~QuietFfmpegLog() {
  tQuiet = outer_;
}

}  // namespace qc::linux_desktop
