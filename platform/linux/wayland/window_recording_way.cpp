#include "platform/linux/wayland/window_recording_way.h"

namespace qc::linux_desktop {

WindowRecordingWay chooseWindowRecordingWay(bool portalOffersWindows, bool swayAnswers) {
  // The window's own pixels beat a crop, which shows whatever covers it.
  if (portalOffersWindows) return WindowRecordingWay::portalWindow;
  if (swayAnswers) return WindowRecordingWay::sharedOutputCropped;
  return WindowRecordingWay::refused;
}

}  // namespace qc::linux_desktop
