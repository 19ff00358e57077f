#pragma once

namespace qc::linux_desktop {

// Routes FFmpeg's warnings and errors, whole lines prefixed "FFmpeg: ", to
// the process notices; quieter messages are dropped. Process-wide.
void routeFfmpegLogToNotices();

// Keeps this thread's FFmpeg messages out of the notices while it lives, when
// quiet: for probes whose failure is expected and handled.
class QuietFfmpegLog {
 public:
  explicit QuietFfmpegLog(bool quiet);
  ~QuietFfmpegLog();
  QuietFfmpegLog(const QuietFfmpegLog&) = delete;
  QuietFfmpegLog& operator=(const QuietFfmpegLog&) = delete;

 private:
  bool outer_;
};

}  // namespace qc::linux_desktop
