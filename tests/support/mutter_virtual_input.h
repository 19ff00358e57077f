#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct sd_bus;

namespace qc::test {

// A person's pointer and keyboard on a headless mutter, through its
// RemoteDesktop service: until one exists mutter has no pointer at all, so a
// test that needs the cursor makes this before the recorder's stream starts.
// Positions are in pixels of the primary monitor. Each call returns once
// mutter has taken the event; throws when mutter refuses it. Not
// thread-safe.
class MutterVirtualInput {
 public:
  // Opens a remote-desktop session on the session bus at that address, with
  // a screen cast of the primary monitor that places the pointer.
  explicit MutterVirtualInput(const std::string& busAddress);
  ~MutterVirtualInput();
  MutterVirtualInput(const MutterVirtualInput&) = delete;
  MutterVirtualInput& operator=(const MutterVirtualInput&) = delete;

  void moveTo(double x, double y);
  void button(bool pressed);  // the left one
  void click(double x, double y);
  // By its Linux input code (linux/input-event-codes.h), as a keyboard sends it.
  void key(uint32_t code, bool pressed);
  void tap(uint32_t code);
  // Shares the monitor in xdg-desktop-portal-gnome 43's "Screen Share"
  // dialog, which opens centred on a monitor of that size: its monitor's row
  // lies just below the middle, Share at the top right. Until the dialog
  // takes them, the clicks land on the empty desktop.
  void shareTheMonitorInTheDialog(int width, int height);

 private:
  void callSession(const char* method, const char* signature, ...);

  struct BusDeleter {
    void operator()(sd_bus* bus) const;
  };
  std::unique_ptr<sd_bus, BusDeleter> bus_;
  std::string sessionPath_;  // the remote-desktop session
  std::string streamPath_;   // its screen cast of the monitor
};

}  // namespace qc::test
