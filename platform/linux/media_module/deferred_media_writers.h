#pragma once

#include <memory>

#include "platform/linux/media_module/media_services.h"
#include "platform/media_writer.h"

namespace qc::linux_desktop {

// The media services' writers, reached at the first writer opened: the
// first open waits until the services are there, and fails with their
// error when they never will be.
std::unique_ptr<platform::MediaWriters> makeDeferredMediaWriters(MediaServicesAccess media);

}  // namespace qc::linux_desktop
