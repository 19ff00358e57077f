#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/permissions.h"

namespace qc::sim {

// Scripted permission answers. Preflight answers are consumed in order; the
// last one repeats. Every call is logged by name.
class SimPermissions : public platform::Permissions {
 public:
  std::deque<bool> preflightAnswers{true};
  bool requestAnswer = true;
  bool accessibilityTrusted = true;
  platform::PermissionAdvice screenAdvice;
  platform::PermissionAdvice inputAdvice;
  std::vector<std::string> calls;

  bool preflightScreenCapture() override {
    calls.push_back("preflight");
    const bool answer = preflightAnswers.front();
    if (preflightAnswers.size() > 1) preflightAnswers.pop_front();
    return answer;
  }
  bool requestScreenCapture() override {
    calls.push_back("request");
    return requestAnswer;
  }
  bool isAccessibilityTrusted() override {
    calls.push_back("accessibility");
    return accessibilityTrusted;
  }
  platform::PermissionAdvice screenCaptureAdvice() override { return screenAdvice; }
  platform::PermissionAdvice accessibilityAdvice() override { return inputAdvice; }
};

// Logs its creation into the given call log (the permissions' log, so that
// tests see the order of the two).
class SimApplication : public platform::Application {
 public:
  explicit SimApplication(std::vector<std::string>& calls) : calls_(calls) {}
  void sharedApplication() override { calls_.push_back("sharedApplication"); }
  std::string sessionDescription() override { return description; }

  std::string description;

 private:
  std::vector<std::string>& calls_;
};

}  // namespace qc::sim
