#pragma once

#include <asio/io_context.hpp>
#include <functional>
#include <memory>

namespace qc::linux_desktop {

// Calls a handler on the context's thread once soon, then each time a file
// descriptor has data to read, until the handler answers false. The
// descriptor stays its owner's and must outlive the watch. Use it on the
// context's own thread only.
class DescriptorWatch {
 public:
  // The handler answers whether to go on watching.
  DescriptorWatch(asio::io_context& context, int fd, std::function<bool()> onReadable);
  // No call of the handler runs after this returns.
  ~DescriptorWatch();
  DescriptorWatch(const DescriptorWatch&) = delete;
  DescriptorWatch& operator=(const DescriptorWatch&) = delete;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace qc::linux_desktop
