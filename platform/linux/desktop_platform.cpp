#include "platform/linux/capture/x11_capture_stream.h"
#include "platform/linux/desktop_session.h"
#include "platform/linux/evdev/evdev_input_taps.h"
#include "platform/linux/input/x11_input_taps.h"
#include "platform/linux/media_module/deferred_audio_sources.h"
#include "platform/linux/media_module/deferred_media_writers.h"
#include "platform/linux/media_module/media_module.h"
#include "platform/linux/monotonic_host_clock.h"
#include "platform/linux/wayland/picked_window_list.h"
#include "platform/linux/wayland/portal_capture_streams.h"
#include "platform/linux/wayland/seat_keymap.h"
#include "platform/linux/wayland/stream_pointer.h"
#include "platform/linux/wayland/wayland_cursors.h"
#include "platform/linux/wayland/wayland_desktop_session.h"
#include "platform/linux/wayland/wayland_pending_services.h"
#include "platform/linux/wayland/wayland_permissions.h"
#include "platform/linux/wayland/wayland_recordable_content.h"
#include "platform/linux/wayland/wayland_screens.h"
#include "platform/linux/x11/x11_cursors.h"
#include "platform/linux/x11/x11_desktop_session.h"
#include "platform/linux/x11/x11_permissions.h"
#include "platform/linux/x11/x11_recordable_content.h"
#include "platform/linux/x11/x11_running_applications.h"
#include "platform/linux/x11/x11_screens.h"
#include "platform/linux/x11/x11_window_list.h"
#include "platform/platform.h"

namespace qc::platform {
namespace {

// The services of one desktop backend; files are FFmpeg's on every desktop.
struct DesktopServices {
  std::unique_ptr<Permissions> permissions;
  std::unique_ptr<DesktopSession> desktopSession;
  std::unique_ptr<Screens> screens;
  std::unique_ptr<WindowList> windowList;
  std::unique_ptr<RunningApplications> runningApplications;
  std::unique_ptr<RecordableContentQuery> recordableContent;
  std::unique_ptr<CaptureStreamFactory> captureStreams;
  std::unique_ptr<InputTaps> inputTaps;
  std::unique_ptr<Cursors> cursors;
};

// X11 capture and input.
DesktopServices x11Services(MainQueue& mainQueue, HostClock& hostClock,
                            linux_desktop::MediaServicesAccess media) {
  return {linux_desktop::makeX11Permissions(),
          linux_desktop::makeX11DesktopSession(),
          linux_desktop::makeX11Screens(),
          linux_desktop::makeX11WindowList(),
          linux_desktop::makeX11RunningApplications(),
          linux_desktop::makeX11RecordableContent(),
          linux_desktop::makeX11CaptureStreams(hostClock, std::move(media)),
          linux_desktop::makeX11InputTaps(mainQueue),
          linux_desktop::makeX11Cursors()};
}

// The modifier keys as the compositor's keymap has them, which the input
// devices do not tell.
linux_desktop::ModifierRoles seatModifierRoles() {
  if (auto keymap = linux_desktop::readSeatKeymap()) {
    if (auto roles = linux_desktop::ModifierRoles::fromKeymap(*keymap)) return *roles;
  }
  return {};
}

// Screen access through the ScreenCast portal; never XWayland's root window.
// The pointer's position and shape come from the cast's cursor metadata.
DesktopServices waylandServices(MainQueue& mainQueue, HostClock& hostClock,
                                linux_desktop::MediaServicesAccess media) {
  using linux_desktop::CursorTheme;
  auto pointer = linux_desktop::StreamPointer::make(mainQueue, CursorTheme::fromEnvironment());
  using linux_desktop::RestoreTokenStore;
  auto pickedWindow = std::make_shared<linux_desktop::PickedWindow>(
      RestoreTokenStore(RestoreTokenStore::defaultFolder(), RestoreTokenStore::Grant::window),
      hostClock);
  return {
      linux_desktop::makeWaylandPermissions(pickedWindow),
      linux_desktop::makeWaylandDesktopSession(),
      linux_desktop::makeWaylandScreens(),
      linux_desktop::makeWaylandWindowList(pickedWindow),
      linux_desktop::makeWaylandRunningApplications(),
      linux_desktop::makeWaylandRecordableContent(pickedWindow),
      linux_desktop::makePortalCaptureStreams(hostClock, std::move(media), pointer, pickedWindow),
      linux_desktop::makeEvdevInputTaps(mainQueue, pointer, "/dev/input", seatModifierRoles),
      linux_desktop::makeWaylandCursors(pointer, CursorTheme::fromEnvironment())};
}

class DesktopPlatform : public Platform {
 public:
  DesktopPlatform(MainQueue& mainQueue, linux_desktop::DesktopBackend backend)
      : services_(backend == linux_desktop::DesktopBackend::wayland
                      ? waylandServices(mainQueue, hostClock_, mediaModule_.access())
                      : x11Services(mainQueue, hostClock_, mediaModule_.access())),
        audioSources_(linux_desktop::makeDeferredAudioSources(mediaModule_.audioAccess())),
        mediaWriters_(linux_desktop::makeDeferredMediaWriters(mediaModule_.access())) {}

  Permissions& permissions() override { return *services_.permissions; }
  DesktopSession& desktopSession() override { return *services_.desktopSession; }
  HostClock& hostClock() override { return hostClock_; }
  RecordableContentQuery& recordableContent() override { return *services_.recordableContent; }
  Screens& screens() override { return *services_.screens; }
  WindowList& windowList() override { return *services_.windowList; }
  RunningApplications& runningApplications() override { return *services_.runningApplications; }
  CaptureStreamFactory& captureStreams() override { return *services_.captureStreams; }
  AudioSourceFactory& audioSources() override { return *audioSources_; }
  MediaWriters& mediaWriters() override { return *mediaWriters_; }
  InputTaps& inputTaps() override { return *services_.inputTaps; }
  Cursors& cursors() override { return *services_.cursors; }
  void prepareRecording() override { mediaModule_.beginLoading(); }

 private:
  linux_desktop::MonotonicHostClock hostClock_;
  // Made before and gone after the services that reach it.
  linux_desktop::MediaModule mediaModule_{hostClock_};
  DesktopServices services_;
  // Sound and files are the same on every desktop: PulseAudio and FFmpeg,
  // from the media and audio modules, loaded when a recording is coming.
  std::unique_ptr<AudioSourceFactory> audioSources_;
  std::unique_ptr<MediaWriters> mediaWriters_;
};

}  // namespace

std::unique_ptr<Platform> makeDesktopPlatform(MainQueue& mainQueue) {
  const auto backend =
      linux_desktop::chooseDesktopBackend(linux_desktop::currentSessionEnvironment());
  return std::make_unique<DesktopPlatform>(mainQueue, backend);
}

}  // namespace qc::platform
