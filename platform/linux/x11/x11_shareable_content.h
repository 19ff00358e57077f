#pragma once

#include <memory>

#include "platform/shareable_content.h"

namespace qc::linux_desktop {

// RandR monitors as displays (sizes in points) and the shown windows; the
// completion runs on the provider's own worker thread.
std::unique_ptr<platform::ShareableContentProvider> makeX11ShareableContent();

}  // namespace qc::linux_desktop
