#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace qc::test {

// A private desktop for one test program: an Xvfb display, and optionally a
// window manager and a PulseAudio server whose only sink is a null sink
// "rec_sink". Everything stops when the object is destroyed.
class VirtualDesktop {
 public:
  struct Options {
    int width = 1280;
    int height = 720;
    bool windowManager = false;
    bool sound = false;
    std::vector<std::string> withoutExtensions = {};  // turned off in the server
    // Only clients with the desktop's cookie may connect; environment()
    // names its authority file as XAUTHORITY.
    bool authorised = false;
  };
  explicit VirtualDesktop(Options options);
  ~VirtualDesktop();
  VirtualDesktop(const VirtualDesktop&) = delete;
  VirtualDesktop& operator=(const VirtualDesktop&) = delete;

  // DISPLAY (and PULSE_SERVER when there is sound) for programs on this desktop.
  const ChildProcess::Environment& environment() const { return environment_; }
  const std::string& display() const { return display_; }
  // Runs a command on this desktop and waits for it; its exit status.
  int run(const std::vector<std::string>& argv);
  // With sound: the sound server dies at once (SIGKILL), or starts afresh
  // with the same socket and sink.
  void killSound();
  void startSound();
  // Starts a program on this desktop; it is stopped with the desktop at the latest.
  ChildProcess& spawn(const std::vector<std::string>& argv);
  // Kills the X server at once, as a crash would; the rest keeps running.
  void killDisplayServer();

 private:
  std::string display_;
  std::string runtimeDir_;
  std::string authorityDir_;
  ChildProcess::Environment environment_;
  std::unique_ptr<ChildProcess> server_;
  std::unique_ptr<ChildProcess> sound_;
  std::unique_ptr<ChildProcess> windowManager_;
  std::vector<std::unique_ptr<ChildProcess>> programs_;
};

}  // namespace qc::test
