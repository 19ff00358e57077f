#pragma once

#include <asio/io_context.hpp>
#include <functional>
#include <memory>

namespace qc::linux_desktop {

// Calls a handler on the context's thread once soon, then each time a
// descriptor becomes readable. The descriptor stays owned by whoever opened it. Use it on the
// context's own thread only.
class ReadableWatch {
 public:
  ReadableWatch(asio::io_context& context, int descriptor, std::function<void()> onReadable);
  // No call of the handler runs after this returns.
  ~ReadableWatch();
  ReadableWatch(const ReadableWatch&) = delete;
  ReadableWatch& operator=(const ReadableWatch&) = delete;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace qc::linux_desktop
