#include "platform/linux/wayland/first_image_size.h"

#include <condition_variable>
#include <mutex>
#include <optional>

#include "platform/linux/wayland/pipewire_video_receiver.h"
#include "platform/linux/wayland/wayland_errors.h"

namespace qc::linux_desktop {

platform::Result<ImageSize> firstImageSize(OwnedFd remote, uint32_t nodeId,
                                           platform::HostClock& clock,
                                           std::chrono::milliseconds timeout) {
  struct Answer {
    std::mutex mutex;
    std::condition_variable told;
    std::optional<ImageSize> size;         // guarded by mutex
    std::optional<platform::Error> ended;  // guarded by mutex
  };
  // PipeWire's thread tells; the receiver is gone before the answer is.
  Answer answer;
  PipeWireVideoReceiver::Handlers handlers;
  handlers.imageSized = [&answer](int width, int height) {
    std::lock_guard lock(answer.mutex);
    if (!answer.size) answer.size = ImageSize{width, height};
    answer.told.notify_all();
  };
  handlers.ended = [&answer](const platform::Error& error) {
    std::lock_guard lock(answer.mutex);
    answer.ended = error;
    answer.told.notify_all();
  };
  auto receiver = PipeWireVideoReceiver::connect(std::move(remote), {nodeId, 0, 0, nullptr},
                                                 nullptr, clock, std::move(handlers));
  if (!receiver) return receiver.error();
  std::unique_lock lock(answer.mutex);
  answer.told.wait_for(lock, timeout, [&answer] { return answer.size || answer.ended; });
  if (answer.size) return *answer.size;
  if (answer.ended) return *answer.ended;
  return waylandError(WaylandErrorCode::streamEnded,
                      "The desktop sent no image of the shared window within " +
                          std::to_string(timeout.count() / 1000) + " s");
}

}  // namespace qc::linux_desktop
