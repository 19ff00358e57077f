#include "platform/screens.h"

namespace qc::platform {

double scaleAt(Screens& screens, Point point) {
  const std::vector<Screen> all = screens.screens();
  std::optional<Screen> deciding;
  for (const Screen& screen : all) {
    if (screen.bounds.contains(point)) {
      deciding = screen;
      break;
    }
  }
  if (!deciding) deciding = screens.primaryScreen();
  if (!deciding && !all.empty()) deciding = all.front();
  if (deciding && deciding->scale > 0) return deciding->scale;
  return 1.0;
}

}  // namespace qc::platform
