#include "app/permission_checks.h"

#include "app/shutdown_signals.h"
#include "output/standard_streams.h"

namespace qc {
namespace {

int answer(bool granted) {
  output::writeOutputLine(granted ? "granted" : "denied");
  return granted ? 0 : 1;
}

using Advice = platform::PermissionAdvice;

// The last line of a refused screen-capture gate: what the user can do here.
void logScreenCaptureDenied(const Advice& advice) {
  const char* detail = advice.detail.c_str();
  switch (advice.kind) {
    case Advice::Kind::systemSettings:
    case Advice::Kind::inputDevices:
    case Advice::Kind::inputUnobservable:
      output::log(output::LogSource::program,
                  "Permission denied. Enable QuilloryCapture/Quillory in System "
                  "Settings > Privacy & Security > Screen Recording.\n");
      return;
    case Advice::Kind::selectionCancelled:
      output::log(output::LogSource::program,
                  "Permission denied. The screen selection was cancelled; run "
                  "QuilloryCapture --request-screen-access and choose a screen to share.\n");
      return;
    case Advice::Kind::refused:
      output::log(output::LogSource::program,
                  "Permission denied. The desktop portal refused screen sharing "
                  "(%s).\n",
                  detail);
      return;
    case Advice::Kind::noPortal:
      output::log(output::LogSource::program,
                  "Permission denied. No desktop portal answers on the session bus "
                  "(%s); start xdg-desktop-portal with the portal backend of this desktop.\n",
                  detail);
      return;
    case Advice::Kind::displayUnusable:
      output::log(output::LogSource::program, "Permission denied. %s.\n", detail);
      return;
    case Advice::Kind::portalServiceMissing:
      output::log(
          output::LogSource::program,
          "Permission denied. The desktop portal offers no %s; install the "
          "portal backend of this desktop (xdg-desktop-portal-wlr on sway and other wlroots "
          "compositors, xdg-desktop-portal-gnome, xdg-desktop-portal-kde).\n",
          detail);
      return;
  }
}

// The notice's second line: where input observation is granted, if anywhere.
void logAccessibilityWhere(const Advice& advice) {
  if (advice.kind == Advice::Kind::inputDevices) {
    output::log(output::LogSource::program,
                "On this desktop input is read from the input devices; %s.\n",
                advice.detail.c_str());
    return;
  }
  if (advice.kind == Advice::Kind::inputUnobservable) {
    output::log(output::LogSource::program, "%s.\n", advice.detail.c_str());
    return;
  }
  output::log(output::LogSource::program,
              "Enable QuilloryCapture/Quillory in System Settings > Privacy & Security > "
              "Accessibility.\n");
}

// Asks the user for screen access and checks it afterwards; the refusal is
// the one that ended the asking.
platform::Access requestAndRecheck(platform::Permissions& permissions) {
  platform::Access requested = permissions.requestScreenAccess();
  if (!requested) return requested;
  return permissions.screenAccess();
}

}  // namespace

bool ensureScreenCapturePermission(platform::Permissions& permissions) {
  if (permissions.screenAccess()) return true;
  output::log(output::LogSource::program,
              "Screen Recording permission is missing for the helper process.\n");
  output::log(output::LogSource::program, "Requesting permission...\n");
  const platform::Access access = requestAndRecheck(permissions);
  if (access) {
    output::log(output::LogSource::program, "Screen Recording permission granted.\n");
    return true;
  }
  // Asked to stop while the system asked the user: no refusal to explain.
  if (shutdownSignalPending()) return false;
  logScreenCaptureDenied(access.error());
  return false;
}

int runCheckScreenAccessMode(platform::Platform& platform) {
  return answer(platform.permissions().screenAccess().ok());
}

int runRequestScreenAccessMode(platform::Platform& platform) {
  platform.desktopSession().connect();
  platform::Permissions& permissions = platform.permissions();
  return answer(permissions.screenAccess() || requestAndRecheck(permissions));
}

void showAccessibilityNotice(platform::Permissions& permissions) {
  const platform::Access access = permissions.inputAccess();
  if (access) return;
  output::log(output::LogSource::program,
              "Accessibility permission is missing; cursor/zoom tracking requires it.\n");
  logAccessibilityWhere(access.error());
  output::log(output::LogSource::program,
              "Continuing without event tap; recording will not include cursor/click "
              "analytics.\n");
}

}  // namespace qc
