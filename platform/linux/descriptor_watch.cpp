#include "platform/linux/descriptor_watch.h"

#include <asio/posix/stream_descriptor.hpp>
#include <asio/post.hpp>

namespace qc::linux_desktop {

struct DescriptorWatch::State : std::enable_shared_from_this<State> {
  State(asio::io_context& context, int fd, std::function<bool()> onReadable)
      : descriptor(context, fd), onReadable(std::move(onReadable)) {}

  void readThenArm() {
    if (stopped) return;
    if (!onReadable()) stopped = true;
    if (stopped) return;
    descriptor.async_wait(asio::posix::stream_descriptor::wait_read,
                          [self = shared_from_this()](const std::error_code& error) {
                            if (!error) self->readThenArm();
                          });
  }

  asio::posix::stream_descriptor descriptor;
  std::function<bool()> onReadable;
  bool stopped = false;
};

DescriptorWatch::DescriptorWatch(asio::io_context& context, int fd,
                                 std::function<bool()> onReadable)
    : state_(std::make_shared<State>(context, fd, std::move(onReadable))) {
  // A first read at once: data may have come before the watch.
  asio::post(context, [state = state_] { state->readThenArm(); });
}

DescriptorWatch::~DescriptorWatch() {
  state_->stopped = true;
  // Hands the descriptor back without closing it; pending waits end as cancelled.
  state_->descriptor.release();
}

}  // namespace qc::linux_desktop
