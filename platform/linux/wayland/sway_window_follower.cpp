#include "platform/linux/wayland/sway_window_follower.h"

#include <poll.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "platform/linux/wayland/sway_window_list.h"
#include "platform/thread_name.h"

namespace qc::linux_desktop {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kPollInterval{100};

// The window events of sway on a connection of their own; none when sway
// refuses them, and the tree alone is read.
std::optional<SwayConnection> subscribeToWindowEvents() {
  auto connection = SwayConnection::open();
  if (!connection) return std::nullopt;
  const auto reply = connection->request(SwayMessage::subscribe, R"(["window"])");
  if (!reply) return std::nullopt;
  const auto answer = nlohmann::json::parse(reply.value(), nullptr, false);
  if (!answer.is_object() || !answer.value("success", false)) return std::nullopt;
  return std::move(*connection);
}

bool closes(const std::string& event, uint32_t windowId) {
  const auto parsed = nlohmann::json::parse(event, nullptr, false);
  if (!parsed.is_object() || parsed.value("change", "") != "close") return false;
  const auto container = parsed.find("container");
  return container != parsed.end() && container->is_object() &&
         container->value("id", int64_t{-1}) == int64_t{windowId};
}

bool readable(int fd, int timeoutMs) {
  pollfd watched{fd, POLLIN, 0};
  return ::poll(&watched, 1, timeoutMs) > 0 && watched.revents;
}

}  // namespace

platform::Result<std::unique_ptr<SwayWindowFollower>> SwayWindowFollower::start(
    uint32_t windowId, std::shared_ptr<SharedOutputWindow> area, std::function<void()> closed) {
  auto stop = WakeFd::create();
  if (!stop) return stop.error();
  return std::make_unique<SwayWindowFollower>(windowId, std::move(area), std::move(closed),
                                              std::move(*stop));
}

SwayWindowFollower::SwayWindowFollower(uint32_t windowId, std::shared_ptr<SharedOutputWindow> area,
                                       std::function<void()> closed, WakeFd stop)
    : windowId_(windowId),
      area_(std::move(area)),
      closed_(std::move(closed)),
      stop_(std::move(stop)),
      events_(subscribeToWindowEvents()),
      thread_([this] {
        platform::nameThisThread("sway.follow");
        follow();
      }) {
  area_->setBeforeImage([this] { catchUp(); });
}

SwayWindowFollower::~SwayWindowFollower() {
  area_->setBeforeImage(nullptr);
  stop_.raise();
  thread_.join();
}

void SwayWindowFollower::follow() {
  auto due = Clock::now() + kPollInterval;
  for (;;) {
    int eventsFd = -1;
    {
      std::lock_guard lock(mutex_);
      if (done_) return;
      if (events_) eventsFd = events_->fd();
    }
    pollfd watched[] = {{stop_.fd(), POLLIN, 0}, {eventsFd, POLLIN, 0}};
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
    const int ready = ::poll(watched, 2, static_cast<int>(std::max<int64_t>(wait.count(), 0)));
    if (watched[0].revents) return;
    if (ready > 0 && watched[1].revents) {
      if (!catchUp()) return;
    } else if (Clock::now() < due) {
      continue;  // woken early by a signal
    }
    // Any window event may have moved this one (to another workspace, out
    // of the floating layer): the tree is read at once.
    if (!look()) return;
    due = Clock::now() + kPollInterval;
  }
}

bool SwayWindowFollower::catchUp() {
  std::lock_guard lock(mutex_);
  // The other reader may have taken what made the descriptor readable.
  while (!done_ && events_ && readable(events_->fd(), 0)) {
    const auto event = events_->readEvent();
    if (!event) {
      events_.reset();
    } else if (closes(event.value(), windowId_)) {
      close();
    }
  }
  return !done_;
}

bool SwayWindowFollower::look() {
  const auto tree = swayRequest(SwayMessage::getTree);
  if (!tree) return true;
  const auto view = findSwayView(tree.value(), windowId_);
  if (!view) return true;
  std::lock_guard lock(mutex_);
  if (done_) return false;
  if (!view.value()) {
    close();
    return false;
  }
  // A window on a workspace not shown keeps its last image, as an unmapped
  // X11 window does.
  const SwayView& seen = *view.value();
  if (seen.visible && seen.description.bounds) {
    area_->moveTo(*seen.description.bounds);
  } else {
    area_->hide();
  }
  return true;
}

void SwayWindowFollower::close() {
  if (done_) return;
  done_ = true;
  // No image taken from here on shows what lies beneath.
  area_->hide();
  closed_();
}

}  // namespace qc::linux_desktop
