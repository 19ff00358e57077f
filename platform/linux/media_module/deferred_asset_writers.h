#pragma once

#include <memory>

#include "platform/asset_writer.h"
#include "platform/linux/media_module/media_services.h"

namespace qc::linux_desktop {

// The media services' asset writers, reached at the first writer made: the
// first createWriter waits until the services are there, and fails with their
// error when they never will be.
std::unique_ptr<platform::AssetWriterFactory> makeDeferredAssetWriters(MediaServicesAccess media);

}  // namespace qc::linux_desktop
