#include "platform/linux/media_module/media_services.h"

namespace qc::linux_desktop {

MediaServicesAccess linkedMediaServicesAccess() {
  static const std::unique_ptr<MediaServices> services =
      makeMediaServices(linkedCodecServicesAccess());
  return []() -> platform::Result<MediaServices*> { return services.get(); };
}

}  // namespace qc::linux_desktop
