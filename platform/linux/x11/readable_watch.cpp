#include "platform/linux/x11/readable_watch.h"

#include <asio/posix/stream_descriptor.hpp>
#include <asio/post.hpp>

namespace qc::linux_desktop {

struct ReadableWatch::State : std::enable_shared_from_this<State> {
  State(asio::io_context& context, const X11Connection& connection,
        std::function<void()> onReadable)
      : connection(connection),
        descriptor(context, ConnectionNumber(connection.get())),
        onReadable(std::move(onReadable)) {}

  void readThenArm() {
    if (stopped || connection.lost()) return;
    onReadable();
    if (stopped || connection.lost()) return;
    descriptor.async_wait(asio::posix::stream_descriptor::wait_read,
                          [self = shared_from_this()](const std::error_code& error) {
                            if (!error) self->readThenArm();
                          });
  }

  const X11Connection& connection;
  asio::posix::stream_descriptor descriptor;
  std::function<void()> onReadable;
  bool stopped = false;
};

ReadableWatch::ReadableWatch(asio::io_context& context, const X11Connection& connection,
                             std::function<void()> onReadable)
    : state_(std::make_shared<State>(context, connection, std::move(onReadable))) {
  // A first read at once: the library may already hold data read from the descriptor.
  asio::post(context, [state = state_] { state->readThenArm(); });
}

ReadableWatch::~ReadableWatch() {
  state_->stopped = true;
  // Hands the descriptor back without closing it; pending waits end as cancelled.
  state_->descriptor.release();
}

}  // namespace qc::linux_desktop
