#pragma once

#include <string>

namespace qc::platform {

// The process's link to the desktop session.
class DesktopSession {
 public:
  virtual ~DesktopSession() = default;
  // Connects to the display server where the backend keeps a connection;
  // harmless when it is connected already or no display answers (the
  // services that need one say so).
  virtual void connect() = 0;
  // Which desktop backend serves the process, and on what session, for the
  // recording's start log; empty when there is nothing to say.
  virtual std::string description() = 0;
};

}  // namespace qc::platform
