#include "platform/linux/capture/damage_watch.h"

#include "platform/linux/x11/x11_connection.h"

namespace qc::linux_desktop {

std::unique_ptr<DamageWatch> DamageWatch::create(Display* display, Drawable drawable) {
  int eventBase = 0;
  int errorBase = 0;
  if (!XDamageQueryExtension(display, &eventBase, &errorBase)) return nullptr;
  const Damage damage = XDamageCreate(display, drawable, XDamageReportNonEmpty);
  return std::unique_ptr<DamageWatch>(new DamageWatch(display, damage, eventBase));
}

DamageWatch::DamageWatch(Display* display, Damage damage, int eventBase)
    : display_(display), damage_(damage), eventBase_(eventBase) {}

DamageWatch::~DamageWatch() {
  if (damage_ == None) return;
  // The drawable may be gone already, and the damage with it.
  X11ErrorTrap trap(display_);
  XDamageDestroy(display_, damage_);
}

void DamageWatch::handleEvent(const XEvent& event) {
  if (event.type != eventBase_ + XDamageNotify || damage_ == None) return;
  if (reinterpret_cast<const XDamageNotifyEvent&>(event).damage == damage_) changed_ = true;
}

void DamageWatch::clear() {
  changed_ = false;
  if (damage_ != None) XDamageSubtract(display_, damage_, None, None);
}

}  // namespace qc::linux_desktop
