#include "platform/linux/wayland/window_recording_way.h"

namespace qc::linux_desktop {

WindowRecordingWay chooseWindowRecordingWay(bool portalOffersWindows, bool swayAnswers) {
  // The window's own pixels beat a crop, which shows whatever covers it.
  if (portalOffersWindows) return WindowRecordingWay::kPortalWindow;
  if (swayAnswers) return WindowRecordingWay::kSharedOutputCropped;
  return WindowRecordingWay::kRefused;
}

}  // namespace qc::linux_desktop
