#include "platform/linux/evdev/pointer_positions.h"

namespace qc::linux_desktop {
namespace {

class UnknownPointerPositions : public PointerPositions {
 public:
  std::optional<platform::Point> latest() const override { return std::nullopt; }
};

}  // namespace

std::shared_ptr<const PointerPositions> unknownPointerPositions() {
  return std::make_shared<UnknownPointerPositions>();
}

}  // namespace qc::linux_desktop
