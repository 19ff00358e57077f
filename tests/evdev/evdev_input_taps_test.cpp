#include "platform/linux/evdev/evdev_input_taps.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fake_input_device.h"
#include "keymaps.h"
#include "support/input_cases.h"
#include "support/scratch_folder.h"

namespace qc {
namespace {

using platform::InputEvent;
using platform::Modifier;
using test::FakeDeviceKind;
using test::FakeInputDevice;
using test::inputEvent;
using test::InputStep;

FakeDeviceKind keyboardKind() {
  FakeDeviceKind kind{"keyboard"};
  for (unsigned code = KEY_ESC; code <= KEY_MICMUTE; ++code) kind.keys.push_back(code);
  return kind;
}

FakeDeviceKind mouseKind() {
  return {"mouse",
          {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA},
          {REL_X, REL_Y, REL_WHEEL, REL_HWHEEL}};
}

// Reports 120ths of a notch, and whole notches beside them.
FakeDeviceKind fineMouseKind() {
  return {"fine mouse",
          {BTN_LEFT, BTN_RIGHT},
          {REL_X, REL_Y, REL_WHEEL, REL_HWHEEL, REL_WHEEL_HI_RES, REL_HWHEEL_HI_RES}};
}

class FixedPositions : public linux_desktop::PointerPositions {
 public:
  std::optional<platform::Point> latest() const override { return position; }
  bool followed() const override { return isFollowed; }
  void setMoveHandler(MoveHandler handler) override { moveTo = std::move(handler); }
  std::optional<platform::Point> position = test::kCasePointer;
  bool isFollowed = false;
  MoveHandler moveTo;
};

class EvdevInputTapTest : public ::testing::Test {
 protected:
  void startTap() {
    auto started = taps_->startTap([this](const InputEvent& event) { events_.push_back(event); });
    ASSERT_TRUE(started) << started.error().description;
    tap_ = std::move(started).value();
  }

  // Serves the queue until the tap read all the device was sent.
  void serveUntilRead(const FakeInputDevice& device) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
      queue_.runFor(std::chrono::milliseconds(1));
    } while (device.unread() > 0 && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(device.unread(), 0u) << "the tap did not read the device";
  }

  void send(FakeInputDevice& device, const std::vector<input_event>& frame) {
    device.send(frame);
    serveUntilRead(device);
  }

  void perform(const InputStep& step) {
    const bool isButton = step.code >= BTN_MOUSE && step.code <= BTN_TASK;
    FakeInputDevice& pressed = isButton ? mouse_ : keyboard_;
    switch (step.kind) {
      case InputStep::Kind::press:
        return send(pressed, {inputEvent(EV_KEY, step.code, 1)});
      case InputStep::Kind::release:
        return send(pressed, {inputEvent(EV_KEY, step.code, 0)});
      case InputStep::Kind::repeat:
        return send(pressed, {inputEvent(EV_KEY, step.code, 2)});
      case InputStep::Kind::wheel:
        return send(mouse_, {inputEvent(EV_REL, step.code, step.value)});
      case InputStep::Kind::highResolutionWheel: {
        // As the kernel does: a whole notch goes on the low-resolution axis too.
        int& units = fineUnits_[step.code];
        units += step.value;
        std::vector<input_event> frame = {inputEvent(EV_REL, step.code, step.value)};
        if (units / 120 != 0) {
          const unsigned notches = step.code == REL_WHEEL_HI_RES ? REL_WHEEL : REL_HWHEEL;
          frame.push_back(inputEvent(EV_REL, notches, units / 120));
          units %= 120;
        }
        return send(fineMouse_, frame);
      }
      case InputStep::Kind::dropped:
        keyboard_.drop(step.heldAfter);
        return serveUntilRead(keyboard_);
      case InputStep::Kind::move:
        ASSERT_TRUE(positions_->moveTo) << "the tap takes no moves";
        return positions_->moveTo(test::kCasePointer);
    }
  }

  test::ScratchFolder folder_;
  FakeInputDevice keyboard_{folder_.file("event0"), keyboardKind()};
  FakeInputDevice mouse_{folder_.file("event1"), mouseKind()};
  FakeInputDevice fineMouse_{folder_.file("event2"), fineMouseKind()};
  std::map<unsigned, int> fineUnits_;
  std::shared_ptr<FixedPositions> positions_ = std::make_shared<FixedPositions>();
  platform::MainQueue queue_;
  std::unique_ptr<platform::InputTaps> taps_ =
      linux_desktop::makeEvdevInputTaps(queue_, positions_, folder_.path());
  std::vector<InputEvent> events_;
  std::unique_ptr<platform::InputTap> tap_;
};

// The same table of cases runs on X11 (x11_input_tap_test).
TEST_F(EvdevInputTapTest, CasesGiveTheEventsAndRecordsOfX11) {
  startTap();
  for (const test::InputCase& inputCase : test::inputCases()) {
    events_.clear();
    for (const InputStep& step : inputCase.steps) perform(step);
    test::expectCaseResults(inputCase, events_);
  }
}

TEST_F(EvdevInputTapTest, ClicksAndScrollsWaitForAKnownPosition) {
  positions_->position.reset();
  startTap();
  send(mouse_, {inputEvent(EV_KEY, BTN_LEFT, 1)});
  send(mouse_, {inputEvent(EV_REL, REL_WHEEL, 1)});
  send(keyboard_, {inputEvent(EV_KEY, KEY_A, 1)});
  positions_->position = platform::Point{5, 6};
  send(mouse_, {inputEvent(EV_KEY, BTN_LEFT, 0)});
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_EQ(events_[0].kind, InputEvent::Kind::keyPressed);
  EXPECT_EQ(events_[1].kind, InputEvent::Kind::buttonReleased);
  EXPECT_EQ(events_[1].location.x, 5);
  EXPECT_EQ(events_[1].location.y, 6);
}

// What a keyboard holds and shows when the tap starts counts, as on X11.
TEST_F(EvdevInputTapTest, HeldKeysAndALitCapsLockAtTheStartCount) {
  FakeDeviceKind held = keyboardKind();
  held.heldAtStart = {KEY_LEFTSHIFT};
  held.litLights = {LED_CAPSL};
  FakeInputDevice second(folder_.file("event3"), held);
  startTap();
  send(keyboard_, {inputEvent(EV_KEY, KEY_A, 1)});
  send(second, {inputEvent(EV_KEY, KEY_LEFTSHIFT, 0)});
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_TRUE(events_[0].modifiers == platform::Modifiers({Modifier::shift, Modifier::capsLock}));
  EXPECT_EQ(events_[1].key, KEY_LEFTSHIFT);
  EXPECT_TRUE(events_[1].modifiers == platform::Modifiers({Modifier::capsLock}));
}

// A device plugged in is read; one unplugged is closed, and what it held is
// held no more, whether its node or its reading goes first.
TEST_F(EvdevInputTapTest, DevicesComeAndGoWhileTheTapRuns) {
  startTap();
  const auto serveUntil = [&](const FakeInputDevice& device, int readers) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (device.readers() != readers && std::chrono::steady_clock::now() < deadline) {
      queue_.runFor(std::chrono::milliseconds(1));
    }
    return device.readers() == readers;
  };
  for (const bool nodeFirst : {true, false}) {
    SCOPED_TRACE(nodeFirst ? "node removed first" : "hung up first");
    events_.clear();
    {
      FakeInputDevice plugged(folder_.file("event7"), keyboardKind());
      ASSERT_TRUE(serveUntil(plugged, 1));
      send(plugged, {inputEvent(EV_KEY, KEY_LEFTCTRL, 1)});
      if (nodeFirst) {
        plugged.removeNode();
      } else {
        plugged.hangUp();
      }
      ASSERT_TRUE(serveUntil(plugged, 0));
    }
    send(keyboard_, {inputEvent(EV_KEY, KEY_C, 1)});
    send(keyboard_, {inputEvent(EV_KEY, KEY_C, 0)});
    ASSERT_EQ(events_.size(), 3u);
    EXPECT_TRUE(events_[0].modifiers == platform::Modifiers({Modifier::control}));
    EXPECT_TRUE(events_[1].modifiers.empty());
    EXPECT_TRUE(events_[2].modifiers.empty());
  }
}

// With a keymap that makes Caps Lock a Control key, that key counts as
// Control and never lights Caps Lock.
TEST_F(EvdevInputTapTest, ModifierKeysActAsTheKeymapSays) {
  taps_ = linux_desktop::makeEvdevInputTaps(queue_, positions_, folder_.path(), [] {
    return linux_desktop::ModifierRoles::fromKeymap(test::usKeymap("ctrl:nocaps")).value();
  });
  startTap();
  for (const auto& [code, value] : std::vector<std::pair<unsigned, int>>{
           {KEY_CAPSLOCK, 1}, {KEY_C, 1}, {KEY_C, 0}, {KEY_CAPSLOCK, 0}, {KEY_C, 1}}) {
    send(keyboard_, {inputEvent(EV_KEY, code, value)});
  }
  ASSERT_EQ(events_.size(), 5u);
  EXPECT_EQ(events_[0].actsAs, Modifier::control);
  EXPECT_TRUE(events_[1].modifiers == platform::Modifiers({Modifier::control}));
  EXPECT_TRUE(events_[4].modifiers.empty());
}

// More changes to the folder than the kernel keeps notices of, while the tap
// is busy: a device plugged in and one unplugged meanwhile are still noticed.
TEST_F(EvdevInputTapTest, DevicesChangedWhileNoticesWereLostAreFound) {
  startTap();
  std::ifstream limit("/proc/sys/fs/inotify/max_queued_events");
  int queued = 0;
  ASSERT_TRUE(limit >> queued);
  for (int i = 0; i <= queued; ++i) {
    const std::string name = folder_.file("other" + std::to_string(i));
    ASSERT_TRUE(std::ofstream(name).good());
    ::unlink(name.c_str());
  }
  FakeInputDevice plugged(folder_.file("event7"), keyboardKind());
  mouse_.removeNode();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((plugged.readers() != 1 || mouse_.readers() != 0) &&
         std::chrono::steady_clock::now() < deadline) {
    queue_.runFor(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(plugged.readers(), 1);
  EXPECT_EQ(mouse_.readers(), 0);
  send(plugged, {inputEvent(EV_KEY, KEY_LEFTSHIFT, 1)});
  EXPECT_EQ(events_.size(), 1u);
}

struct NoDeviceCase {
  const char* name;
  std::vector<FakeDeviceKind> devices;  // empty name: a FIFO that is no device
  std::string message;                  // after the folder's path
};

std::string startFailure(const std::string& folder) {
  platform::MainQueue queue;
  auto taps = linux_desktop::makeEvdevInputTaps(queue, std::make_shared<FixedPositions>(), folder);
  auto started = taps->startTap([](const InputEvent&) {});
  return started ? "" : started.error().description;
}

TEST(EvdevInputTaps, WithoutADeviceToReadTheTapSaysWhy) {
  const FakeDeviceKind lidSwitch{"lid switch"};
  const NoDeviceCase cases[] = {
      {"empty folder", {}, "No input device in "},
      {"no input device", {FakeDeviceKind{}}, "No input device in "},
      {"only a switch", {lidSwitch}, "No keyboard or pointing device in "},
  };
  for (const NoDeviceCase& noDevice : cases) {
    SCOPED_TRACE(noDevice.name);
    test::ScratchFolder folder;
    std::vector<std::unique_ptr<FakeInputDevice>> devices;
    for (size_t i = 0; i < noDevice.devices.size(); ++i) {
      const std::string path = folder.file("event" + std::to_string(i));
      if (noDevice.devices[i].name.empty()) {
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
      } else {
        devices.push_back(std::make_unique<FakeInputDevice>(path, noDevice.devices[i]));
      }
    }
    EXPECT_EQ(startFailure(folder.path()), noDevice.message + folder.path());
  }
}

// A screen cast that shows the pointer is worth a tap without any device to
// read: its moves are recorded, and a keyboard that turns up later is read.
TEST(EvdevInputTaps, WithoutADeviceTheMovesOfTheScreenCastAreTaken) {
  test::ScratchFolder folder;
  platform::MainQueue queue;
  auto positions = std::make_shared<FixedPositions>();
  positions->isFollowed = true;
  std::vector<InputEvent> events;
  auto started = linux_desktop::makeEvdevInputTaps(queue, positions, folder.path())
                     ->startTap([&](const InputEvent& event) { events.push_back(event); });
  ASSERT_TRUE(started) << started.error().description;
  ASSERT_TRUE(positions->moveTo);
  positions->moveTo({40, 30});
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, InputEvent::Kind::pointerMoved);
  EXPECT_EQ(events[0].location.x, 40);

  FakeInputDevice keyboard(folder.file("event3"), keyboardKind());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (keyboard.readers() != 1 && std::chrono::steady_clock::now() < deadline) {
    queue.runFor(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(keyboard.readers(), 1);
  keyboard.send({inputEvent(EV_KEY, KEY_A, 1)});
  while (keyboard.unread() > 0 && std::chrono::steady_clock::now() < deadline) {
    queue.runFor(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].kind, InputEvent::Kind::keyPressed);
}

// Root reads every node, so the tap starts in a child that is root no more.
TEST(EvdevInputTaps, AUserWhoMayReadNoDeviceIsToldHowToGetAccess) {
  test::ScratchFolder folder;
  ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
  FakeInputDevice keyboard(folder.file("event0"), keyboardKind());
  ASSERT_EQ(chmod(folder.file("event0").c_str(), 0), 0);
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const pid_t child = fork();
  if (child == 0) {
    ::close(pipeEnds[0]);
    if (getuid() == 0 && setuid(65534) != 0) _exit(2);
    const std::string failure = startFailure(folder.path());
    _exit(::write(pipeEnds[1], failure.data(), failure.size()) < 0 ? 3 : 0);
  }
  ::close(pipeEnds[1]);
  std::string failure;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) failure.append(buffer, n);
  ::close(pipeEnds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string folderPath = folder.path();
  EXPECT_EQ(failure, "No input device in " + folderPath +
                         " may be read by this user; for key, click and scroll records add the "
                         "user to the input group or grant a udev ACL on " +
                         folderPath + "/event*");
}

}  // namespace
}  // namespace qc
