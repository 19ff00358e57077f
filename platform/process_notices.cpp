#include "platform/process_notices.h"

#include <mutex>

namespace qc::platform {
namespace {

std::mutex gSinkMutex;
ProcessNoticeSink gSink;  // guarded by gSinkMutex

}  // namespace

void setProcessNoticeSink(ProcessNoticeSink sink) {
  std::lock_guard lock(gSinkMutex);
  gSink = std::move(sink);
}

void reportProcessNotice(const std::string& line) {
  ProcessNoticeSink sink;
  {
    std::lock_guard lock(gSinkMutex);
    sink = gSink;
  }
  if (sink) sink(line);
}

}  // namespace qc::platform
