#pragma once

#include <memory>

#include "platform/cursors.h"
#include "platform/event_tap.h"

namespace qc::sim {

// An event tap the test feeds with send().
class SimEventTap : public platform::EventTap {
 public:
  explicit SimEventTap(platform::EventTapFactory::Callback callback)
      : callback_(std::move(callback)) {}
  bool inRunLoop = false;
  bool enabled = false;

  void addToMainRunLoop() override { inRunLoop = true; }
  void removeFromMainRunLoop() override { inRunLoop = false; }
  void setEnabled(bool value) override { enabled = value; }
  void send(const platform::TapEvent& event) {
    if (inRunLoop && enabled) callback_(event.type, event);
  }

 private:
  platform::EventTapFactory::Callback callback_;
};

class SimEventTaps : public platform::EventTapFactory {
 public:
  bool failCreation = false;
  uint64_t lastMask = 0;
  SimEventTap* last = nullptr;  // owned by whoever created it

  std::unique_ptr<platform::EventTap> createTap(uint64_t mask, Callback callback) override {
    lastMask = mask;
    if (failCreation) return nullptr;
    auto tap = std::make_unique<SimEventTap>(std::move(callback));
    last = tap.get();
    return tap;
  }
};

class SimCursors : public platform::Cursors {
 public:
  std::shared_ptr<const platform::Cursor> current;
  platform::Point location;

  std::shared_ptr<const platform::Cursor> currentSystemCursor() override { return current; }
  std::shared_ptr<const platform::Cursor> standardCursor(platform::StandardCursor) override {
    return nullptr;
  }
  platform::Point mouseLocation() override { return location; }
};

}  // namespace qc::sim
