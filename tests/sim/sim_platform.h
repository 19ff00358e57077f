#pragma once

#include "platform/platform.h"
#include "sim/sim_audio_source.h"
#include "sim/sim_capture_stream.h"
#include "sim/sim_clock.h"
#include "sim/sim_desktop.h"
#include "sim/sim_input.h"
#include "sim/sim_media_writer.h"
#include "sim/sim_permissions.h"

namespace qc::sim {

// The whole simulated platform; each service is a public member the test
// scripts and inspects.
class SimPlatform : public platform::Platform {
 public:
  SimPermissions permissionsSim;
  SimDesktopSession sessionSim{permissionsSim.calls};
  SimHostClock clock;
  SimRecordableContent content;
  SimScreens screensSim;
  SimWindowList windows;
  SimRunningApplications applications;
  SimCaptureStreams streams;
  SimAudioSources audio;
  SimMediaWriters writers;
  SimInputTaps taps;
  SimCursors cursorsSim;

  platform::Permissions& permissions() override { return permissionsSim; }
  platform::DesktopSession& desktopSession() override { return sessionSim; }
  platform::HostClock& hostClock() override { return clock; }
  platform::RecordableContentQuery& recordableContent() override { return content; }
  platform::Screens& screens() override { return screensSim; }
  platform::WindowList& windowList() override { return windows; }
  platform::RunningApplications& runningApplications() override { return applications; }
  platform::CaptureStreamFactory& captureStreams() override { return streams; }
  platform::AudioSourceFactory& audioSources() override { return audio; }
  platform::MediaWriters& mediaWriters() override { return writers; }
  platform::InputTaps& inputTaps() override { return taps; }
  platform::Cursors& cursors() override { return cursorsSim; }
};

}  // namespace qc::sim
