#pragma once

#include <memory>
#include <string>

#include "support/child_process.h"

namespace qc::test {

// A private PipeWire daemon with its session manager (WirePlumber, which
// links streams to their target nodes) and the D-Bus session bus WirePlumber
// needs, in a runtime folder of its own. Gone with the object.
class PipeWireSession {
 public:
  PipeWireSession();
  ~PipeWireSession();
  PipeWireSession(const PipeWireSession&) = delete;
  PipeWireSession& operator=(const PipeWireSession&) = delete;

  // The daemon's socket accepts clients.
  bool ready() const { return ready_; }
  // What a client of this session needs in its environment.
  const ChildProcess::Environment& environment() const { return environment_; }
  // Makes clients started in this process use this session.
  void useInThisProcess() const;
  // The daemon dies at once, as in a crash.
  void killDaemon();

 private:
  std::string runtimeDir_;
  ChildProcess::Environment environment_;
  bool ready_ = false;
  std::unique_ptr<ChildProcess> bus_;
  std::unique_ptr<ChildProcess> daemon_;
  std::unique_ptr<ChildProcess> sessionManager_;
};

}  // namespace qc::test
