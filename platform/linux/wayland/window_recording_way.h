#pragma once

namespace qc::linux_desktop {

// How one window is recorded on a Wayland desktop.
enum class WindowRecordingWay {
  portalWindow,         // the portal shares the window itself (the desktop's dialog picks it)
  sharedOutputCropped,  // the shared output, cut to the window's rectangle from sway's IPC
  refused,              // neither: the desktop shows no program where a window is
};

WindowRecordingWay chooseWindowRecordingWay(bool portalOffersWindows, bool swayAnswers);

}  // namespace qc::linux_desktop
