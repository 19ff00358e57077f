#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/owned_fd.h"
#include "platform/linux/wayland/restore_token_store.h"
#include "platform/linux/wayland/sd_bus_handles.h"
#include "platform/result.h"

namespace qc::linux_desktop {

// One stream of a screen cast: the PipeWire node that carries it and what it
// shows. Position and size are in the compositor's logical coordinates.
struct ScreenCastStream {
  uint32_t nodeId = 0;
  std::optional<int32_t> x, y;           // where the source lies on the desktop
  std::optional<int32_t> width, height;  // the source's size
  uint32_t sourceType = 0;               // 1 monitor, 2 window, 4 virtual
};

// A started session of the org.freedesktop.portal.ScreenCast portal. It
// stays open while the recording uses it: destroying it closes the session,
// and the portal ends the cast. Errors are PortalFailure errors. Not
// thread-safe: one thread owns it.
//
// A PipeWire consumer needs three things from it: openPipeWireRemote() (the
// remote to connect to), and a stream's nodeId and size.
class PortalScreenCast {
 public:
  // Creates a session, selects one monitor (one window for a window's grant;
  // the cursor as metadata where the portal offers it, else hidden), asks
  // the portal to keep the grant until the user revokes it, and starts it. With a token in the
  // store the portal restores that choice without asking; without one (or with a stale one) it asks
  // the user. The fresh token the portal returns replaces the stored one. stopFd (unless -1)
  // becoming readable ends a wait for the portal, above all one for a person to choose.
  static platform::Result<std::unique_ptr<PortalScreenCast>> start(const RestoreTokenStore& tokens,
                                                                   int stopFd = -1);
  // Only start() makes one.
  struct Started;
  PortalScreenCast(const Started&, SdBus bus, std::string sessionPath);
  ~PortalScreenCast();
  PortalScreenCast(const PortalScreenCast&) = delete;
  PortalScreenCast& operator=(const PortalScreenCast&) = delete;

  const std::vector<ScreenCastStream>& streams() const { return streams_; }
  // True when the portal offered cursor metadata and the streams carry it.
  bool cursorAsMetadata() const { return cursorAsMetadata_; }

  // A new connection to the PipeWire remote that serves this session's
  // streams (OpenPipeWireRemote); the caller owns it.
  platform::Result<OwnedFd> openPipeWireRemote();

  // True once the portal has closed the session (the user stopped sharing, or
  // the compositor ended it). Handles what the bus has delivered, never waits.
  bool closedByDesktop();
  // Waits until the portal closes the session (true) or stopFd becomes
  // readable (false).
  platform::Result<bool> waitUntilClosed(int stopFd);

 private:
  platform::Result<void> watchClosed();

  SdBus bus_;
  std::string sessionPath_;
  SdBusSlot closedMatch_;
  bool closed_ = false;
  bool cursorAsMetadata_ = false;
  std::vector<ScreenCastStream> streams_;
};

// Whether the ScreenCast portal answers on the session bus; shows nothing to
// the user. Errors are PortalFailure errors.
platform::Result<void> probeScreenCastPortal();

// Whether the portal offers single windows as sources; shows nothing to the
// user. Errors are PortalFailure errors.
platform::Result<bool> screenCastOffersWindows();

}  // namespace qc::linux_desktop
