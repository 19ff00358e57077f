#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/cursors.h"
#include "platform/event_tap.h"

namespace qc::sim {

class SimEventTaps;

// A tap the test feeds through SimEventTaps::send. Every call on it is logged
// by its factory, including its release.
class SimEventTap : public platform::EventTap {
 public:
  SimEventTap(SimEventTaps& factory, uint64_t mask, platform::EventTapFactory::Callback callback)
      : factory_(factory), mask_(mask), callback_(std::move(callback)) {}
  ~SimEventTap() override;

  bool inRunLoop = false;
  bool enabled = false;

  void addToMainRunLoop() override;
  void removeFromMainRunLoop() override;
  void setEnabled(bool value) override;
  // Delivered as the system would: only while in the run loop and enabled,
  // and only for types in the mask.
  void send(const platform::TapEvent& event) {
    if (inRunLoop && enabled && event.type < 64 && ((mask_ >> event.type) & 1)) {
      callback_(event.type, event);
    }
  }

 private:
  SimEventTaps& factory_;
  uint64_t mask_;
  platform::EventTapFactory::Callback callback_;
};

class SimEventTaps : public platform::EventTapFactory {
 public:
  bool failCreation = false;
  uint64_t lastMask = 0;
  SimEventTap* last = nullptr;  // the live tap; none once it is released
  // "create", "add", "remove", "enable", "disable", "release", in call order.
  std::vector<std::string> calls;
  // Called at each logged call, before it takes effect.
  std::function<void(const std::string& call)> onCall;

  std::unique_ptr<platform::EventTap> createTap(uint64_t mask, Callback callback) override {
    lastMask = mask;
    log("create");
    if (failCreation) return nullptr;
    auto tap = std::make_unique<SimEventTap>(*this, mask, std::move(callback));
    last = tap.get();
    return tap;
  }
  // Feeds the live tap, if any.
  void send(const platform::TapEvent& event) {
    if (last) last->send(event);
  }
  void log(const std::string& call) {
    if (onCall) onCall(call);
    calls.push_back(call);
  }
};

inline SimEventTap::~SimEventTap() {
  factory_.log("release");
  if (factory_.last == this) factory_.last = nullptr;
}
inline void SimEventTap::addToMainRunLoop() {
  factory_.log("add");
  inRunLoop = true;
}
inline void SimEventTap::removeFromMainRunLoop() {
  factory_.log("remove");
  inRunLoop = false;
}
inline void SimEventTap::setEnabled(bool value) {
  factory_.log(value ? "enable" : "disable");
  enabled = value;
}

// Scripted cursors. Identity is the shared pointer; equality is the name.
class SimCursors : public platform::Cursors {
 public:
  std::shared_ptr<const platform::Cursor> current;
  platform::Point location;
  // Standard cursors by kind; a missing kind answers none. Each query returns
  // a fresh copy, as the system hands out a new object each time.
  std::map<platform::StandardCursor, platform::Cursor> standard;
  std::vector<platform::StandardCursor> standardQueries;
  int currentQueries = 0;

  std::shared_ptr<const platform::Cursor> currentSystemCursor() override {
    ++currentQueries;
    return current;
  }
  std::shared_ptr<const platform::Cursor> standardCursor(platform::StandardCursor which) override {
    standardQueries.push_back(which);
    auto found = standard.find(which);
    if (found == standard.end()) return nullptr;
    return std::make_shared<const platform::Cursor>(found->second);
  }
  platform::Point mouseLocation() override { return location; }
};

inline std::shared_ptr<const platform::CursorImage> makeCursorImage(
    platform::Size size, std::optional<std::vector<uint8_t>> encoding) {
  return std::make_shared<const platform::CursorImage>(
      platform::CursorImage{size, std::move(encoding)});
}

inline platform::Cursor makeCursor(std::string name,
                                   std::shared_ptr<const platform::CursorImage> image,
                                   platform::Point hotSpot) {
  return platform::Cursor{std::move(name), std::move(image), hotSpot};
}

}  // namespace qc::sim
