#include "platform/linux/capture/x11_capture_stream.h"
#include "platform/linux/input/x11_event_taps.h"
#include "platform/linux/media_module/deferred_asset_writers.h"
#include "platform/linux/media_module/media_module.h"
#include "platform/linux/monotonic_host_clock.h"
#include "platform/linux/x11/x11_cursors.h"
#include "platform/linux/x11/x11_permissions.h"
#include "platform/linux/x11/x11_running_applications.h"
#include "platform/linux/x11/x11_screens.h"
#include "platform/linux/x11/x11_shareable_content.h"
#include "platform/linux/x11/x11_window_list.h"
#include "platform/platform.h"

namespace qc::platform {
namespace {

// The X11 desktop: X11 capture and input; FFmpeg files and PulseAudio sound
// from the media module, loaded when a recording is coming.
class DesktopPlatform : public Platform {
 public:
  explicit DesktopPlatform(MainQueue& mainQueue)
      : permissions_(linux_desktop::makeX11Permissions()),
        application_(linux_desktop::makeX11Application()),
        screens_(linux_desktop::makeX11Screens()),
        windowList_(linux_desktop::makeX11WindowList()),
        runningApplications_(linux_desktop::makeX11RunningApplications()),
        shareableContent_(linux_desktop::makeX11ShareableContent()),
        captureStreams_(linux_desktop::makeX11CaptureStreams(hostClock_, mediaModule_.access())),
        assetWriters_(linux_desktop::makeDeferredAssetWriters(mediaModule_.access())),
        eventTaps_(linux_desktop::makeX11EventTaps(mainQueue)),
        cursors_(linux_desktop::makeX11Cursors()) {}

  Permissions& permissions() override { return *permissions_; }
  Application& application() override { return *application_; }
  HostClock& hostClock() override { return hostClock_; }
  ShareableContentProvider& shareableContent() override { return *shareableContent_; }
  Screens& screens() override { return *screens_; }
  WindowList& windowList() override { return *windowList_; }
  RunningApplications& runningApplications() override { return *runningApplications_; }
  CaptureStreamFactory& captureStreams() override { return *captureStreams_; }
  AssetWriterFactory& assetWriters() override { return *assetWriters_; }
  EventTapFactory& eventTaps() override { return *eventTaps_; }
  Cursors& cursors() override { return *cursors_; }
  void prepareRecording() override { mediaModule_.beginLoading(); }

 private:
  linux_desktop::MonotonicHostClock hostClock_;
  // Made before and gone after the services that reach it.
  linux_desktop::MediaModule mediaModule_;
  std::unique_ptr<Permissions> permissions_;
  std::unique_ptr<Application> application_;
  std::unique_ptr<Screens> screens_;
  std::unique_ptr<WindowList> windowList_;
  std::unique_ptr<RunningApplications> runningApplications_;
  std::unique_ptr<ShareableContentProvider> shareableContent_;
  std::unique_ptr<CaptureStreamFactory> captureStreams_;
  std::unique_ptr<AssetWriterFactory> assetWriters_;
  std::unique_ptr<EventTapFactory> eventTaps_;
  std::unique_ptr<Cursors> cursors_;
};

}  // namespace

std::unique_ptr<Platform> makeDesktopPlatform(MainQueue& mainQueue) {
  return std::make_unique<DesktopPlatform>(mainQueue);
}

}  // namespace qc::platform
