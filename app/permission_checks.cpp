#include "app/permission_checks.h"

#include "output/standard_streams.h"

namespace qc {
namespace {

int answer(bool granted) {
  output::writeOutputLine(granted ? "granted" : "denied");
  return granted ? 0 : 1;
}

}  // namespace

bool ensureScreenCapturePermission(platform::Permissions& permissions) {
  if (permissions.preflightScreenCapture()) return true;
  output::logLine(
      "[QuilloryCapture] Screen Recording permission is missing for the helper process.\n");
  output::logLine("[QuilloryCapture] Requesting permission...\n");
  if (permissions.requestScreenCapture() && permissions.preflightScreenCapture()) {
    output::logLine("[QuilloryCapture] Screen Recording permission granted.\n");
    return true;
  }
  output::logLine(
      "[QuilloryCapture] Permission denied. Enable QuilloryCapture/Quillory in System Settings > "
      "Privacy & Security > Screen Recording.\n");
  return false;
}

int runCheckScreenAccessMode(platform::Platform& platform) {
  return answer(platform.permissions().preflightScreenCapture());
}

int runRequestScreenAccessMode(platform::Platform& platform) {
  platform.application().sharedApplication();
  platform::Permissions& permissions = platform.permissions();
  const bool granted = permissions.preflightScreenCapture() ||
                       (permissions.requestScreenCapture() && permissions.preflightScreenCapture());
  return answer(granted);
}

void showAccessibilityNotice(platform::Permissions& permissions) {
  if (permissions.isAccessibilityTrusted()) return;
  output::logLine(
      "[QuilloryCapture] Accessibility permission is missing; cursor/zoom tracking requires it.\n");
  output::logLine(
      "[QuilloryCapture] Enable QuilloryCapture/Quillory in System Settings > Privacy & Security > "
      "Accessibility.\n");
  output::logLine(
      "[QuilloryCapture] Continuing without event tap; recording will not include cursor/click "
      "analytics.\n");
}

}  // namespace qc
