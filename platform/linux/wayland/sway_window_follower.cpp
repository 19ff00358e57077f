#include "platform/linux/wayland/sway_window_follower.h"

#include <chrono>

#include "platform/linux/wayland/sway_ipc.h"

namespace qc::linux_desktop {
namespace {

constexpr std::chrono::milliseconds kPollInterval{100};

}  // namespace

SwayWindowFollower::SwayWindowFollower(uint32_t windowId, Handlers handlers)
    : windowId_(windowId), handlers_(std::move(handlers)), thread_([this] { follow(); }) {}

SwayWindowFollower::~SwayWindowFollower() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void SwayWindowFollower::follow() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (wake_.wait_for(lock, kPollInterval, [this] { return stopping_; })) return;
    }
    const auto tree = swayRequest(SwayMessage::kGetTree);
    if (!tree) continue;
    const auto view = findSwayView(tree.value(), windowId_);
    if (!view) continue;
    if (!view.value()) {
      handlers_.closed();
      return;
    }
    handlers_.seen(*view.value());
  }
}

}  // namespace qc::linux_desktop
