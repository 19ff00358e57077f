#include "platform/linux/wayland/sway_window_follower.h"

#include <poll.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/linux/wayland/sway_ipc.h"

namespace qc::linux_desktop {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kPollInterval{100};

// The window events of sway on a connection of their own; none when sway
// refuses them, and the tree alone is read.
std::optional<SwayConnection> subscribeToWindowEvents() {
  auto connection = SwayConnection::open();
  if (!connection) return std::nullopt;
  const auto reply = connection->request(SwayMessage::kSubscribe, R"(["window"])");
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

}  // namespace

platform::Result<std::unique_ptr<SwayWindowFollower>> SwayWindowFollower::start(uint32_t windowId,
                                                                                Handlers handlers) {
  auto stop = WakeFd::create();
  if (!stop) return stop.error();
  return std::make_unique<SwayWindowFollower>(windowId, std::move(handlers), std::move(*stop));
}

SwayWindowFollower::SwayWindowFollower(uint32_t windowId, Handlers handlers, WakeFd stop)
    : windowId_(windowId),
      handlers_(std::move(handlers)),
      stop_(std::move(stop)),
      thread_([this] { follow(); }) {}

SwayWindowFollower::~SwayWindowFollower() {
  stop_.raise();
  thread_.join();
}

void SwayWindowFollower::follow() {
  std::optional<SwayConnection> events = subscribeToWindowEvents();
  auto due = Clock::now() + kPollInterval;
  for (;;) {
    pollfd watched[] = {{stop_.fd(), POLLIN, 0}, {events ? events->fd() : -1, POLLIN, 0}};
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
    const int ready = ::poll(watched, 2, static_cast<int>(std::max<int64_t>(wait.count(), 0)));
    if (watched[0].revents) return;
    if (ready > 0 && watched[1].revents) {
      const auto event = events->readEvent();
      if (!event) {
        events.reset();
      } else if (closes(event.value(), windowId_)) {
        handlers_.closed();
        return;
      }
    } else if (Clock::now() < due) {
      continue;  // woken early by a signal
    }
    // Any window event may have moved this one (to another workspace, out
    // of the floating layer): the tree is read at once.
    if (!look()) return;
    due = Clock::now() + kPollInterval;
  }
}

bool SwayWindowFollower::look() {
  const auto tree = swayRequest(SwayMessage::kGetTree);
  if (!tree) return true;
  const auto view = findSwayView(tree.value(), windowId_);
  if (!view) return true;
  if (!view.value()) {
    handlers_.closed();
    return false;
  }
  handlers_.seen(*view.value());
  return true;
}

}  // namespace qc::linux_desktop
