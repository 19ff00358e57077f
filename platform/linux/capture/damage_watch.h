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
  // True when something changed since the last clear().
  bool pending() const { return changed_; }
  // For a change that did not make it into a grab.
  void markChanged() { changed_ = true; }
  // Clears the damage before a grab, so a change made during it is seen next time.
  void clear();
  // The drawable was destroyed, and the server freed the damage with it.
  void forgetDrawable() { damage_ = None; }

 private:
  DamageWatch(Display* display, Damage damage, int eventBase);

  Display* display_;
  Damage damage_;
  int eventBase_;
  bool changed_ = true;  // the first look always grabs
};

}  // namespace qc::linux_desktop
