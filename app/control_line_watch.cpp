#include "app/control_line_watch.h"

#include <unistd.h>

#include <asio/posix/stream_descriptor.hpp>
#include <asio/post.hpp>
#include <cerrno>

namespace qc {

struct ControlLineWatch::State : std::enable_shared_from_this<State> {
  State(platform::MainQueue& mainQueue, int fd, std::function<void(ControlCommand)> onCommand)
      : mainQueue(mainQueue), input(mainQueue.context()), onCommand(std::move(onCommand)) {
    std::error_code error;
    input.assign(fd, error);
    ended = static_cast<bool>(error);  // a closed descriptor has nothing to say
  }

  void waitForInput() {
    if (ended) return;
    input.async_wait(asio::posix::stream_descriptor::wait_read,
                     [self = shared_from_this()](const std::error_code& error) {
                       if (self->ended) return;
                       // epoll takes no regular file and no /dev/null; reading
                       // them never waits, so they are read at once.
                       if (error && error != asio::error::operation_not_supported) return;
                       if (!self->readOnce()) return;
                       // Through the queue, so that a file read at once leaves
                       // room for the queue's other tasks.
                       asio::post(self->mainQueue.context(), [self] { self->waitForInput(); });
                     });
  }

  // One read, which the readiness says will not wait; false at the end.
  bool readOnce() {
    const auto handle = [this](std::string_view piece) {
      const ControlCommand command = controlCommandOf(piece);
      if (command != ControlCommand::none && !ended) onCommand(command);
    };
    char buffer[4096];
    const ssize_t count = ::read(input.native_handle(), buffer, sizeof buffer);
    if (count > 0) {
      pieces.append(std::string_view(buffer, static_cast<size_t>(count)), handle);
      return !ended;
    }
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return !ended;
    pieces.finish(handle);
    ended = true;
    return false;
  }

  platform::MainQueue& mainQueue;
  asio::posix::stream_descriptor input;
  const std::function<void(ControlCommand)> onCommand;
  ControlLinePieces pieces;
  bool ended = false;  // main thread only
};

ControlLineWatch::ControlLineWatch(platform::MainQueue& mainQueue, int fd,
                                   std::function<void(ControlCommand)> onCommand)
    : state_(std::make_shared<State>(mainQueue, fd, std::move(onCommand))) {
  state_->waitForInput();
}

ControlLineWatch::~ControlLineWatch() {
  state_->ended = true;
  // Hands the descriptor back without closing it; a pending wait ends as
  // cancelled.
  if (state_->input.is_open()) state_->input.release();
}

}  // namespace qc
