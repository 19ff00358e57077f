#pragma once

#include <memory>

#include "platform/audio_source.h"
#include "platform/capture_stream.h"
#include "platform/clock.h"
#include "platform/cursors.h"
#include "platform/desktop_session.h"
#include "platform/input_tap.h"
#include "platform/main_queue.h"
#include "platform/media_writer.h"
#include "platform/permissions.h"
#include "platform/recordable_content.h"
#include "platform/screens.h"
#include "platform/window_list.h"

namespace qc::platform {

// Every operating-system service the recorder uses. The shipped program links
// the desktop backend; the tests link a simulated one.
class Platform {
 public:
  virtual ~Platform() = default;
  virtual Permissions& permissions() = 0;
  virtual DesktopSession& desktopSession() = 0;
  virtual HostClock& hostClock() = 0;
  virtual RecordableContentQuery& recordableContent() = 0;
  virtual Screens& screens() = 0;
  virtual WindowList& windowList() = 0;
  virtual RunningApplications& runningApplications() = 0;
  virtual CaptureStreamFactory& captureStreams() = 0;
  virtual AudioSourceFactory& audioSources() = 0;
  virtual MediaWriters& mediaWriters() = 0;
  virtual InputTaps& inputTaps() = 0;
  virtual Cursors& cursors() = 0;
  // A recording is about to start: a backend may begin loading, in the
  // background, what only a recording uses. Main thread.
  virtual void prepareRecording() {}
};

// The desktop backend of this build. Services connect to the desktop lazily,
// on first use; input taps are served on mainQueue.
std::unique_ptr<Platform> makeDesktopPlatform(MainQueue& mainQueue);

}  // namespace qc::platform
