#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/desktop_session.h"
#include "platform/permissions.h"

namespace qc::sim {

// Scripted permission answers. Screen-access answers are consumed in order;
// the last one repeats. Every call is logged by name.
class SimPermissions : public platform::Permissions {
 public:
  std::deque<platform::Access> screenAnswers{platform::Access()};
  platform::Access requestAnswer;
  platform::Access inputAnswer;
  std::vector<std::string> calls;

  platform::Access screenAccess() override {
    calls.push_back("screenAccess");
    const platform::Access answer = screenAnswers.front();
    if (screenAnswers.size() > 1) screenAnswers.pop_front();
    return answer;
  }
  platform::Access requestScreenAccess() override {
    calls.push_back("requestScreenAccess");
    return requestAnswer;
  }
  platform::Access inputAccess() override {
    calls.push_back("inputAccess");
    return inputAnswer;
  }
};

// Logs the connection to the desktop into the given call log (the
// permissions' log, so that tests see the order of the two).
class SimDesktopSession : public platform::DesktopSession {
 public:
  explicit SimDesktopSession(std::vector<std::string>& calls) : calls_(calls) {}
  void connect() override { calls_.push_back("connect"); }
  std::string description() override { return sessionDescription; }

  std::string sessionDescription;

 private:
  std::vector<std::string>& calls_;
};

}  // namespace qc::sim
