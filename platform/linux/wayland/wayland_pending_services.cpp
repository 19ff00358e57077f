#include "platform/linux/wayland/wayland_pending_services.h"

namespace qc::linux_desktop {
namespace {

platform::Error notYet(const std::string& what) {
  return {"QuilloryCapture.Wayland", 1, what + " is not supported on Wayland by this build"};
}

class WaylandShareableContent : public platform::ShareableContentProvider {
 public:
  void getShareableContent(Completion completion) override {
    completion(std::nullopt, notYet("Listing displays and windows"));
  }
};

class FailingCaptureStream : public platform::CaptureStream {
 public:
  platform::Result<void> addStreamOutput(std::weak_ptr<platform::StreamOutput>,
                                         platform::StreamOutputType,
                                         std::shared_ptr<platform::SerialQueue>) override {
    return {};
  }
  void startCapture(std::function<void(std::optional<platform::Error>)> completion) override {
    completion(notYet("Screen capture"));
  }
  void stopCapture(std::function<void(std::optional<platform::Error>)> completion) override {
    completion(std::nullopt);
  }
};

class WaylandCaptureStreams : public platform::CaptureStreamFactory {
 public:
  std::shared_ptr<platform::CaptureStream> createStream(
      const platform::ContentFilter&, const platform::StreamConfiguration&,
      std::weak_ptr<platform::StreamDelegate>) override {
    return std::make_shared<FailingCaptureStream>();
  }
};

class WaylandScreens : public platform::Screens {
 public:
  std::vector<platform::Screen> screens() override { return {}; }
  std::optional<platform::Screen> mainScreen() override { return std::nullopt; }
};

class WaylandWindowList : public platform::WindowList {
 public:
  std::optional<std::vector<platform::WindowDescription>> onScreenWindows() override {
    return std::nullopt;
  }
  std::optional<std::vector<platform::WindowDescription>> windowIncluding(uint32_t) override {
    return std::nullopt;
  }
};

class WaylandRunningApplications : public platform::RunningApplications {
 public:
  std::optional<platform::RunningApplication> byProcessIdentifier(int32_t) override {
    return std::nullopt;
  }
};

class WaylandEventTaps : public platform::EventTapFactory {
 public:
  std::unique_ptr<platform::EventTap> createTap(uint64_t, Callback) override { return nullptr; }
};

class WaylandCursors : public platform::Cursors {
 public:
  std::shared_ptr<const platform::Cursor> currentSystemCursor() override { return nullptr; }
  std::shared_ptr<const platform::Cursor> standardCursor(platform::StandardCursor) override {
    return nullptr;
  }
  platform::Point mouseLocation() override { return {}; }
};

}  // namespace

std::unique_ptr<platform::ShareableContentProvider> makeWaylandShareableContent() {
  return std::make_unique<WaylandShareableContent>();
}
std::unique_ptr<platform::CaptureStreamFactory> makeWaylandCaptureStreams() {
  return std::make_unique<WaylandCaptureStreams>();
}
std::unique_ptr<platform::Screens> makeWaylandScreens() {
  return std::make_unique<WaylandScreens>();
}
std::unique_ptr<platform::WindowList> makeWaylandWindowList() {
  return std::make_unique<WaylandWindowList>();
}
std::unique_ptr<platform::RunningApplications> makeWaylandRunningApplications() {
  return std::make_unique<WaylandRunningApplications>();
}
std::unique_ptr<platform::EventTapFactory> makeWaylandEventTaps() {
  return std::make_unique<WaylandEventTaps>();
}
std::unique_ptr<platform::Cursors> makeWaylandCursors() {
  return std::make_unique<WaylandCursors>();
}

}  // namespace qc::linux_desktop
