#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "platform/cursors.h"
#include "platform/linux/cursors/cursor_theme.h"
#include "platform/linux/evdev/pointer_positions.h"
#include "platform/linux/wayland/cursor_metadata.h"
#include "platform/linux/wayland/stream_placement.h"
#include "platform/main_queue.h"
#include "platform/serial_queue.h"

namespace qc::linux_desktop {

// The pointer as a screen cast's cursor metadata shows it: where it is on
// the desktop, and the cursor's shape, recognised among the theme's standard
// cursors on a thread of its own, never the frame thread, and only when the
// picture changed. Nothing is known of it while the pointer is off the
// stream, and before a stream is placed or after it ended.
class StreamPointer : public PointerPositions, public std::enable_shared_from_this<StreamPointer> {
 public:
  static std::shared_ptr<StreamPointer> make(platform::MainQueue& mainQueue, CursorTheme theme);
  // make() only.
  struct Made;
  StreamPointer(const Made&, platform::MainQueue& mainQueue, CursorTheme theme);

  // Where the stream whose metadata follows lies. Any thread.
  void place(const StreamPlacement& placement);
  // The stream ended. Any thread.
  void forget();
  // One buffer's metadata, of a stream of that many pixels; moves reach the
  // move handler in the order they came. PipeWire's thread.
  void update(const CursorMetadata& metadata, int streamWidth, int streamHeight);

  // Any thread.
  std::optional<platform::Point> latest() const override;
  // While a stream is placed. Any thread.
  bool followed() const override;
  // Main thread.
  void setMoveHandler(MoveHandler handler) override;

  // The cursor shown, named by the standard cursor it was recognised as;
  // none while the pointer is off the stream or the cursor hidden. Any thread.
  std::shared_ptr<const platform::Cursor> cursor() const;
  // The latest position measured upwards from the primary display's bottom
  // edge. Any thread.
  std::optional<platform::Point> latestUpwards() const;

 private:
  // The theme the recognition reads, on its own thread only.
  struct Recognizer {
    explicit Recognizer(CursorTheme theme) : theme(std::move(theme)) {}
    CursorTheme theme;
    platform::SerialQueue queue{"cursor.shapes"};
  };

  void recognize(CursorPicture picture, double pixelsPerPoint, uint64_t generation);
  void show(std::shared_ptr<const platform::Cursor> cursor, uint64_t generation);
  void moved(platform::Point to);

  platform::MainQueue& mainQueue_;
  MoveHandler moveHandler_;  // main thread

  mutable std::mutex mutex_;
  std::optional<StreamPlacement> placement_;       // guarded by mutex_
  std::optional<platform::Point> position_;        // guarded by mutex_
  std::shared_ptr<const platform::Cursor> shown_;  // guarded by mutex_
  uint64_t pictures_ = 0;  // pictures seen, so an older one's result is dropped; guarded by mutex_
  std::unique_ptr<Recognizer> recognizer_;  // made on the first picture; guarded by mutex_
  CursorTheme theme_;                       // until the recognizer takes it; guarded by mutex_
};

}  // namespace qc::linux_desktop
