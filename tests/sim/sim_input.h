#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/cursors.h"
#include "platform/input_tap.h"

namespace qc::sim {

class SimInputTaps;

// A tap the test feeds through SimInputTaps::send; its release is logged.
class SimInputTap : public platform::InputTap {
 public:
  SimInputTap(SimInputTaps& taps, platform::InputTaps::Callback callback)
      : taps_(taps), callback_(std::move(callback)) {}
  ~SimInputTap() override;

  void send(const platform::InputEvent& event) { callback_(event); }

 private:
  SimInputTaps& taps_;
  platform::InputTaps::Callback callback_;
};

class SimInputTaps : public platform::InputTaps {
 public:
  // When set, a tap cannot start, for this reason.
  std::optional<platform::Error> failure;
  SimInputTap* live = nullptr;  // the started tap; none once it is released
  // "start" and "release", in call order.
  std::vector<std::string> calls;
  // Called at each logged call, before it takes effect.
  std::function<void(const std::string& call)> onCall;

  platform::Result<std::unique_ptr<platform::InputTap>> startTap(Callback callback) override {
    log("start");
    if (failure) return *failure;
    auto tap = std::make_unique<SimInputTap>(*this, std::move(callback));
    live = tap.get();
    return std::unique_ptr<platform::InputTap>(std::move(tap));
  }
  // Feeds the live tap, if any.
  void send(const platform::InputEvent& event) {
    if (live) live->send(event);
  }
  void log(const std::string& call) {
    if (onCall) onCall(call);
    calls.push_back(call);
  }
};

inline SimInputTap::~SimInputTap() {
  taps_.log("release");
  if (taps_.live == this) taps_.live = nullptr;
}

// Scripted cursors.
class SimCursors : public platform::Cursors {
 public:
  std::shared_ptr<const platform::Cursor> current;
  platform::Point location;
  // Standard cursors by kind; a missing kind answers none. Each query returns
  // a fresh copy, as the system hands out a new object each time.
  std::map<platform::StandardCursor, platform::Cursor> standard;
  std::vector<platform::StandardCursor> standardQueries;
  int currentQueries = 0;

  std::shared_ptr<const platform::Cursor> currentCursor() override {
    ++currentQueries;
    return current;
  }
  std::shared_ptr<const platform::Cursor> standardCursor(platform::StandardCursor which) override {
    standardQueries.push_back(which);
    auto found = standard.find(which);
    if (found == standard.end()) return nullptr;
    return std::make_shared<const platform::Cursor>(found->second);
  }
  platform::Point pointerLocation() override { return location; }
};

inline platform::Cursor makeCursor(std::string name, std::optional<platform::CursorImage> image,
                                   platform::Point hotSpot) {
  return platform::Cursor{std::move(name), std::move(image), hotSpot};
}

}  // namespace qc::sim
