#include "platform/linux/wayland/stream_pointer.h"

#include "platform/linux/cursors/cursor_recognition.h"
#include "platform/linux/x11/cursor_names.h"

namespace qc::linux_desktop {

struct StreamPointer::Made {};

std::shared_ptr<StreamPointer> StreamPointer::make(platform::MainQueue& mainQueue,
                                                   CursorTheme theme) {
  return std::make_shared<StreamPointer>(Made{}, mainQueue, std::move(theme));
}

StreamPointer::StreamPointer(const Made&, platform::MainQueue& mainQueue, CursorTheme theme)
    : mainQueue_(mainQueue), theme_(std::move(theme)) {}

void StreamPointer::place(const StreamPlacement& placement) {
  std::lock_guard lock(mutex_);
  placement_ = placement;
  position_.reset();
}

bool StreamPointer::followed() const {
  std::lock_guard lock(mutex_);
  return placement_.has_value();
}

void StreamPointer::forget() {
  std::lock_guard lock(mutex_);
  placement_.reset();
  position_.reset();
  shown_.reset();
  ++pictures_;
}

void StreamPointer::update(const CursorMetadata& metadata, int streamWidth, int streamHeight) {
  std::lock_guard lock(mutex_);
  if (!placement_) return;
  const std::optional<platform::Point> position =
      metadata.pointer == CursorMetadata::Pointer::at
          ? streamPointToDesktop(*placement_, metadata.x, metadata.y, streamWidth, streamHeight)
          : std::nullopt;
  const bool moved =
      position && (!position_ || position->x != position_->x || position->y != position_->y);
  position_ = position;
  if (metadata.bitmap) {
    const uint64_t generation = ++pictures_;
    if (metadata.bitmap->isEmpty()) {
      shown_.reset();  // hidden
    } else {
      const double scale = streamPixelsPerPoint(*placement_, streamWidth, streamHeight).width;
      recognize(*metadata.bitmap, scale, generation);
    }
  }
  if (moved) {
    mainQueue_.post([weak = weak_from_this(), to = *position] {
      if (auto self = weak.lock()) self->moved(to);
    });
  }
}

// With mutex_ held.
void StreamPointer::recognize(CursorPicture picture, double pixelsPerPoint, uint64_t generation) {
  if (!recognizer_) recognizer_ = std::make_unique<Recognizer>(std::move(theme_));
  // The result goes through the main queue: this thread never holds the
  // pointer, so it never ends it, and its own queue is never joined from
  // inside.
  recognizer_->queue.post([recognizer = recognizer_.get(), &mainQueue = mainQueue_,
                           weak = weak_from_this(), picture = std::move(picture), pixelsPerPoint,
                           generation] {
    const auto standard = recognizeStandardCursor(picture, recognizer->theme);
    auto cursor = std::make_shared<const platform::Cursor>(toCursor(
        standard ? std::string(themeNames(*standard).front()) : "", picture, pixelsPerPoint));
    mainQueue.post([weak, cursor = std::move(cursor), generation]() mutable {
      if (auto self = weak.lock()) self->show(std::move(cursor), generation);
    });
  });
}

void StreamPointer::show(std::shared_ptr<const platform::Cursor> cursor, uint64_t generation) {
  std::lock_guard lock(mutex_);
  if (generation == pictures_) shown_ = std::move(cursor);
}

void StreamPointer::moved(platform::Point to) {
  if (moveHandler_) moveHandler_(to);
}

std::optional<platform::Point> StreamPointer::latest() const {
  std::lock_guard lock(mutex_);
  return position_;
}

void StreamPointer::setMoveHandler(MoveHandler handler) {
  moveHandler_ = std::move(handler);
}

std::shared_ptr<const platform::Cursor> StreamPointer::cursor() const {
  std::lock_guard lock(mutex_);
  return position_ ? shown_ : nullptr;
}

std::optional<platform::Point> StreamPointer::latestUpwards() const {
  std::lock_guard lock(mutex_);
  if (!position_ || !placement_) return std::nullopt;
  return upwardsFromPrimaryBottom(*placement_, *position_);
}

}  // namespace qc::linux_desktop
