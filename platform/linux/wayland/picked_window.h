#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/clock.h"
#include "platform/geometry.h"
#include "platform/linux/wayland/portal_screen_cast.h"
#include "platform/linux/wayland/restore_token_store.h"
#include "platform/permissions.h"
#include "platform/result.h"

namespace qc::linux_desktop {

// The window a recording takes from the desktop's own dialog, where the
// ScreenCast portal offers single windows as sources (GNOME, KDE). Such a
// desktop shows no program its windows, so a parent cannot name one: it asks
// for platform::kPickedWindowId, the window the user picks in the dialog, or
// the one the window's grant remembers.
//
// The window list gives its bounds and the capture stream its cast, and the
// file takes the window's size at the start, so the cast starts with the
// first ask for the bounds, before any file exists, and the stream takes it
// over. The window's size is that of the cast's images (the crop region of
// each, else the negotiated size): a first look at the cast's first image,
// then the stream's images, until the window closes. Its place on the
// desktop is not told: the bounds lie at 0,0, the window's own corner.
//
// Thread-safe.
class PickedWindow {
 public:
  // tokens: the window's grant; clock times the images of the first look
  // at the window.
  PickedWindow(RestoreTokenStore tokens, platform::HostClock& clock)
      : tokens_(std::move(tokens)), clock_(clock) {}

  // Whether the desktop's portal offers windows as sources; asked once.
  bool offered();

  // The window's bounds in points at 0,0; starts the cast on the first call.
  // None when it cannot start, or once the window closed.
  std::optional<platform::Rect> bounds();
  // The cast for the capture stream, started now unless bounds() did; once.
  // stopFd becoming readable ends a wait for the desktop's dialog.
  platform::Result<std::unique_ptr<PortalScreenCast>> takeCast(int stopFd);

  // The stream's image size in pixels, after its crop; any thread.
  void imageSized(int width, int height);
  // The cast of the window ended.
  void closed();

 private:
  // Starts the cast once, and keeps how that went; mutex_ held.
  void startCast(int stopFd);
  // The cast and its size at the start; mutex_ held.
  platform::Result<void> castWithItsSize(int stopFd);

  const RestoreTokenStore tokens_;
  platform::HostClock& clock_;
  std::mutex mutex_;
  std::optional<bool> offered_;                    // guarded by mutex_
  std::optional<platform::Result<void>> started_;  // the start's outcome; guarded by mutex_
  std::unique_ptr<PortalScreenCast> cast_;         // until taken; guarded by mutex_
  int pixelWidth_ = 0, pixelHeight_ = 0;           // guarded by mutex_
  double pixelsPerPoint_ = 1;                      // the primary output's; guarded by mutex_
  bool closed_ = false;                            // guarded by mutex_
};

}  // namespace qc::linux_desktop
