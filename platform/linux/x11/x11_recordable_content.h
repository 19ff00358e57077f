#pragma once

#include <memory>

#include "platform/recordable_content.h"

namespace qc::linux_desktop {

// RandR monitors as displays (sizes in points) and the shown windows; the
// completion runs on the provider's own worker thread.
std::unique_ptr<platform::RecordableContentQuery> makeX11RecordableContent();

}  // namespace qc::linux_desktop
