#pragma once

#include "platform/platform.h"

namespace qc {

// True when screen capture is permitted, at once or after asking the system.
// Explains a refusal on standard error, never on standard output; says
// nothing when SIGINT or SIGTERM came while the system asked.
bool ensureScreenCapturePermission(platform::Permissions& permissions);

// --check-screen-access: answers "granted" or "denied" without asking anyone;
// yields the exit status.
int runCheckScreenAccessMode(platform::Platform& platform);

// --request-screen-access: asks for the permission when it is missing and
// answers "granted" or "denied"; yields the exit status.
int runRequestScreenAccessMode(platform::Platform& platform);

// Tells the user that pointer and key tracking needs the input permission.
// Informs only; the recording starts either way.
void showAccessibilityNotice(platform::Permissions& permissions);

}  // namespace qc
