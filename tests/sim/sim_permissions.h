#pragma once

#include <deque>
#include <string>
#include <vector>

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

// Logs the display connection's opening into the given call log (the
// permissions' log, so that tests see the order of the two).
class SimApplication : public platform::Application {
 public:
  explicit SimApplication(std::vector<std::string>& calls) : calls_(calls) {}
  void openDisplayConnection() override { calls_.push_back("openDisplayConnection"); }
  std::string sessionDescription() override { return description; }

  std::string description;

 private:
  std::vector<std::string>& calls_;
};

}  // namespace qc::sim
