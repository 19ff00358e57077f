#include "platform/linux/capture/display_frame_source.h"

#include "platform/linux/capture/damage_watch.h"
#include "platform/linux/x11/x11_errors.h"

namespace qc::linux_desktop {
namespace {

class DisplayFrameSource : public FrameSource {
 public:
  DisplayFrameSource(Display* display, const X11Monitor& monitor,
                     std::unique_ptr<DamageWatch> damage, std::unique_ptr<ServerImage> image)
      : display_(display),
        monitor_(monitor),
        damage_(std::move(damage)),
        image_(std::move(image)) {}

  void handleEvent(const XEvent& event) override { damage_->handleEvent(event); }
  std::optional<platform::Error> failure() const override { return std::nullopt; }

  const ServerImage* grabIfChanged() override {
    if (!damage_->pending()) return nullptr;
    damage_->clear();
    if (!image_->grab(DefaultRootWindow(display_), monitor_.x, monitor_.y)) {
      damage_->markChanged();
      return nullptr;
    }
    return image_.get();
  }

  void warmUp() override {
    (void)image_->grab(DefaultRootWindow(display_), monitor_.x, monitor_.y);
  }

 private:
  Display* display_;
  X11Monitor monitor_;
  std::unique_ptr<DamageWatch> damage_;
  std::unique_ptr<ServerImage> image_;
};

}  // namespace

platform::Result<std::unique_ptr<FrameSource>> makeDisplayFrameSource(Display* display,
                                                                      const X11Monitor& monitor) {
  auto damage = DamageWatch::create(display, DefaultRootWindow(display));
  if (!damage) {
    return x11Error(X11ErrorCode::unsupported,
                    "The X server lacks the DAMAGE extension needed for capture");
  }
  auto image = ServerImage::create(display, monitor.width, monitor.height);
  if (!image) return image.error();
  return std::unique_ptr<FrameSource>(
      std::make_unique<DisplayFrameSource>(display, monitor, std::move(damage), std::move(*image)));
}

}  // namespace qc::linux_desktop
