#pragma once

#include <linux/input.h>
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qc::test {

// What a fake device says it has.
struct FakeDeviceKind {
  std::string name;
  std::vector<unsigned> keys = {};  // key and button codes
  std::vector<unsigned> relativeAxes = {};
  std::vector<unsigned> litLights = {};  // LED codes
  std::vector<unsigned> heldAtStart = {};
};

// A FIFO that stands in for an evdev node, since this machine has neither
// /dev/input nor uinput: this test program answers the evdev ioctls on it as
// the kernel answers them for a device of that kind, and what is written to
// it is read as the device's events.
class FakeInputDevice {
 public:
  FakeInputDevice(std::filesystem::path path, FakeDeviceKind kind);
  ~FakeInputDevice();
  FakeInputDevice(const FakeInputDevice&) = delete;
  FakeInputDevice& operator=(const FakeInputDevice&) = delete;

  // Writes the events as one frame, closed by SYN_REPORT.
  void send(const std::vector<input_event>& frame);
  // Writes SYN_DROPPED, after which the device holds just these keys.
  void drop(std::vector<unsigned> heldAfter);
  // Hangs up, as the kernel does for an unplugged device's readers.
  void hangUp();
  // Removes the node, as udev does for an unplugged device.
  void removeNode();
  // Bytes written that no reader took yet.
  size_t unread() const;
  // Descriptors of this process open on the node, but for the device's own.
  int readers() const;

  struct State;

 private:
  std::filesystem::path path_;
  std::shared_ptr<State> state_;
  int writer_ = -1;
  std::pair<dev_t, ino_t> node_;
};

input_event inputEvent(unsigned type, unsigned code, int value);

}  // namespace qc::test
