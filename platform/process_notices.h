#pragma once

#include <functional>
#include <string>

namespace qc::platform {

// Lines about the whole process that no stream or service call can carry:
// protocol errors of the display server, warnings of the media libraries.
// The program says once, at its start, where they go; until then they are
// dropped. Any thread.
using ProcessNoticeSink = std::function<void(const std::string& line)>;
void setProcessNoticeSink(ProcessNoticeSink sink);
// One line of text, without a trailing newline.
void reportProcessNotice(const std::string& line);

}  // namespace qc::platform
