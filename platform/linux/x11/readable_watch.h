#pragma once

#include <asio/io_context.hpp>
#include <functional>

#include "platform/linux/descriptor_watch.h"
#include "platform/linux/x11/x11_connection.h"

namespace qc::linux_desktop {

// Calls a handler on the context's thread once soon, then each time an X
// connection has data to read, until the server goes away (a lost
// connection stays readable for ever), and never after the watch is
// destroyed. The connection must outlive the watch. Use it on the context's
// own thread only.
class ReadableWatch {
 public:
  ReadableWatch(asio::io_context& context, const X11Connection& connection,
                std::function<void()> onReadable);

 private:
  DescriptorWatch watch_;
};

}  // namespace qc::linux_desktop
