#pragma once

#include <asio/io_context.hpp>
#include <functional>
#include <memory>

#include "platform/linux/x11/x11_connection.h"

namespace qc::linux_desktop {

// Calls a handler on the context's thread once soon, then each time an X
// connection has data to read, until the server goes away (a lost
// connection stays readable for ever). The connection must outlive the
// watch. Use it on the context's own thread only.
class ReadableWatch {
 public:
  ReadableWatch(asio::io_context& context, const X11Connection& connection,
                std::function<void()> onReadable);
  // No call of the handler runs after this returns.
  ~ReadableWatch();
  ReadableWatch(const ReadableWatch&) = delete;
  ReadableWatch& operator=(const ReadableWatch&) = delete;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace qc::linux_desktop
