#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <memory>

namespace qc::linux_desktop {

// Tells whether a drawable changed since the last look (XDamage, one
// notification per non-empty damage). Used on one thread.
class DamageWatch {
 public:
  // None when the DAMAGE extension is missing.
  static std::unique_ptr<DamageWatch> create(Display* display, Drawable drawable);
  ~DamageWatch();
  DamageWatch(const DamageWatch&) = delete;
  DamageWatch& operator=(const DamageWatch&) = delete;

  void handleEvent(const XEvent& event);
  void markChanged() { changed_ = true; }
  // True when something changed since the last call. The damage is cleared
  // first, so a change made during a following grab is seen next time.
  bool takeChange();

 private:
  DamageWatch(Display* display, Damage damage, int eventBase);

  Display* display_;
  Damage damage_;
  int eventBase_;
  bool changed_ = true;  // the first look always grabs
};

}  // namespace qc::linux_desktop
