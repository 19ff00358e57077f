#include "platform/linux/audio/pulse_audio_source.h"
#include "platform/linux/capture/x11_capture_stream.h"
#include "platform/linux/input/x11_input_taps.h"
#include "platform/linux/media/asset_writer_factory.h"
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

// The X11 desktop: X11 capture and input, FFmpeg files, PulseAudio sound.
class DesktopPlatform : public Platform {
 public:
  explicit DesktopPlatform(MainQueue& mainQueue)
      : permissions_(linux_desktop::makeX11Permissions()),
        application_(linux_desktop::makeX11Application()),
        screens_(linux_desktop::makeX11Screens()),
        windowList_(linux_desktop::makeX11WindowList()),
        runningApplications_(linux_desktop::makeX11RunningApplications()),
        shareableContent_(linux_desktop::makeX11ShareableContent()),
        captureStreams_(linux_desktop::makeX11CaptureStreams(hostClock_)),
        audioSources_(linux_desktop::makePulseAudioSources(hostClock_)),
        assetWriters_(linux_desktop::makeFfmpegAssetWriters()),
        inputTaps_(linux_desktop::makeX11InputTaps(mainQueue)),
        cursors_(linux_desktop::makeX11Cursors()) {}

  Permissions& permissions() override { return *permissions_; }
  Application& application() override { return *application_; }
  HostClock& hostClock() override { return hostClock_; }
  ShareableContentProvider& shareableContent() override { return *shareableContent_; }
  Screens& screens() override { return *screens_; }
  WindowList& windowList() override { return *windowList_; }
  RunningApplications& runningApplications() override { return *runningApplications_; }
  CaptureStreamFactory& captureStreams() override { return *captureStreams_; }
  AudioSourceFactory& audioSources() override { return *audioSources_; }
  AssetWriterFactory& assetWriters() override { return *assetWriters_; }
  InputTaps& inputTaps() override { return *inputTaps_; }
  Cursors& cursors() override { return *cursors_; }

 private:
  linux_desktop::MonotonicHostClock hostClock_;
  std::unique_ptr<Permissions> permissions_;
  std::unique_ptr<Application> application_;
  std::unique_ptr<Screens> screens_;
  std::unique_ptr<WindowList> windowList_;
  std::unique_ptr<RunningApplications> runningApplications_;
  std::unique_ptr<ShareableContentProvider> shareableContent_;
  std::unique_ptr<CaptureStreamFactory> captureStreams_;
  std::unique_ptr<AudioSourceFactory> audioSources_;
  std::unique_ptr<AssetWriterFactory> assetWriters_;
  std::unique_ptr<InputTaps> inputTaps_;
  std::unique_ptr<Cursors> cursors_;
};

}  // namespace

std::unique_ptr<Platform> makeDesktopPlatform(MainQueue& mainQueue) {
  return std::make_unique<DesktopPlatform>(mainQueue);
}

}  // namespace qc::platform
