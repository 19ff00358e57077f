#include "app/stdin_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "output/standard_streams.h"

namespace qc {

StdinReader::StdinReader(int fd, std::function<void(ControlCommand)> onCommand) {
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) {
    output::log(output::LogSource::program, "warning: control lines will not be read: %s\n",
                std::strerror(errno));
    return;
  }
  wakeRead_ = wake[0];
  wakeWrite_ = wake[1];
  thread_ = std::thread([fd, wakeFd = wakeRead_, onCommand = std::move(onCommand)] {
    readControlLines(fd, wakeFd, onCommand);
  });
}

StdinReader::~StdinReader() {
  if (!thread_.joinable()) return;
  ::close(wakeWrite_);  // the read end becomes readable: end of file
  thread_.join();
  ::close(wakeRead_);
}

}  // namespace qc
