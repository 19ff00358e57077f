#include "platform/linux/wayland/picked_window.h"

#include "platform/linux/wayland/first_image_size.h"
#include "platform/linux/wayland/pending_stop_signals.h"
#include "platform/linux/wayland/portal_failure.h"
#include "platform/linux/wayland/wayland_outputs.h"
#include "platform/process_notices.h"

namespace qc::linux_desktop {
namespace {

// The compositor sends a window's first image as its cast starts; this is
// the bound for a machine under heavy load, not a pause.
constexpr std::chrono::seconds kFirstImageTimeout{10};

}  // namespace

bool PickedWindow::offered() {
  std::lock_guard lock(mutex_);
  if (!offered_) {
    const auto windows = screenCastOffersWindows();
    offered_ = windows && windows.value();
  }
  return *offered_;
}

void PickedWindow::startCast(int stopFd) {
  if (started_) return;
  started_ = castWithItsSize(stopFd);
  // The window's lookup has no room for why; say it before its start fails.
  if (!*started_) {
    platform::reportProcessNotice("the picked window's screen cast did not start: " +
                                  started_->error().description);
  }
}

platform::Result<void> PickedWindow::castWithItsSize(int stopFd) {
  auto cast = PortalScreenCast::start(tokens_, stopFd);
  if (!cast) return cast.error();
  auto remote = (*cast)->openPipeWireRemote();
  if (!remote) return remote.error();
  const auto size = firstImageSize(std::move(*remote), (*cast)->streams().front().nodeId, clock_,
                                   kFirstImageTimeout);
  if (!size) return size.error();
  pixelWidth_ = size->width;
  pixelHeight_ = size->height;
  // Pixels become points at the primary monitor's scale: the stream does
  // not tell which monitor holds the window.
  if (auto outputs = readWaylandOutputs(); outputs && !outputs->empty()) {
    pixelsPerPoint_ = pixelsPerPoint(outputs->front());
  }
  cast_ = std::move(*cast);
  return {};
}

std::optional<platform::Rect> PickedWindow::bounds() {
  std::lock_guard lock(mutex_);
  if (!started_) {
    // No stop of the recorder's own reaches here: the signals waiting for it do.
    const OwnedFd stop = pendingStopSignals();
    startCast(stop.get());
  }
  if (!started_->ok() || closed_) return std::nullopt;
  return platform::Rect{0, 0, pixelWidth_ / pixelsPerPoint_, pixelHeight_ / pixelsPerPoint_};
}

platform::Result<std::unique_ptr<PortalScreenCast>> PickedWindow::takeCast(int stopFd) {
  std::lock_guard lock(mutex_);
  startCast(stopFd);
  if (!*started_) return started_->error();
  if (!cast_) {
    return portalError(PortalFailure::refused, "the window's screen cast was taken before");
  }
  return std::move(cast_);
}

void PickedWindow::imageSized(int width, int height) {
  std::lock_guard lock(mutex_);
  pixelWidth_ = width;
  pixelHeight_ = height;
}

void PickedWindow::closed() {
  std::lock_guard lock(mutex_);
  closed_ = true;
}

}  // namespace qc::linux_desktop
