#pragma once

#include <memory>
#include <string>

#include "support/child_process.h"

namespace qc::test {

// A headless sway with one output, in a runtime folder of its own. Sway
// refuses to run as root, so under root it runs as the unprivileged user
// qc-desktop, made when missing. Gone with the object.
class SwaySession {
 public:
  SwaySession();
  ~SwaySession();
  SwaySession(const SwaySession&) = delete;
  SwaySession& operator=(const SwaySession&) = delete;

  // Its Wayland display and IPC socket accept clients.
  bool ready() const { return ready_; }
  // WAYLAND_DISPLAY, XDG_RUNTIME_DIR and SWAYSOCK of this session.
  const ChildProcess::Environment& environment() const { return environment_; }
  void useInThisProcess() const;
  // Runs one sway command (swaymsg); false when sway refused it.
  bool command(const std::string& command) const;

 private:
  std::string runtimeDir_;
  ChildProcess::Environment environment_;
  bool ready_ = false;
  std::unique_ptr<ChildProcess> sway_;
};

}  // namespace qc::test
