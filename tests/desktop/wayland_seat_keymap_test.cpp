// The keymap of the seat's keyboard as the recorder reads it for the roles of
// the modifier keys, on a headless GNOME whose keyboard mutter's
// remote-desktop service makes. Mutter without GNOME's shell builds its
// keymap from a US layout and no options, through the user's own XKB rules
// when there are any: a user's Caps Lock made Control comes from those.
#include "platform/linux/wayland/seat_keymap.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <thread>

#include "platform/linux/evdev/modifier_roles.h"
#include "support/mutter_virtual_input.h"
#include "support/wayland_desktop.h"

namespace qc::linux_desktop {
namespace {

using namespace std::chrono_literals;
using platform::Modifier;

// Mutter tells its clients of a new keyboard a moment after it made it.
std::optional<std::string> waitForSeatKeymap() {
  std::optional<std::string> keymap;
  for (auto deadline = std::chrono::steady_clock::now() + 10s;
       !(keymap = readSeatKeymap()) && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(20ms);
  }
  return keymap;
}

TEST(SeatKeymapOnGnome, TheModifierKeysHaveTheRolesOfTheCompositorsKeymap) {
  struct Case {
    const char* symbols;  // what the user's rules add to the keymap
    Modifier capsLock;
  };
  for (const Case& c : {Case{"", Modifier::capsLock}, Case{"ctrl(nocaps)", Modifier::control}}) {
    SCOPED_TRACE(c.symbols);
    test::WaylandDesktop desktop({.compositor = test::WaylandDesktop::Compositor::gnome,
                                  .portal = false,
                                  .keymapSymbols = c.symbols});
    desktop.useInThisProcess();
    // Headless mutter has no keyboard until its virtual one sends a key.
    EXPECT_FALSE(readSeatKeymap());
    test::MutterVirtualInput input(desktop.environment().at("DBUS_SESSION_BUS_ADDRESS"));
    input.tap(KEY_LEFTSHIFT);
    const std::optional<std::string> keymap = waitForSeatKeymap();
    ASSERT_TRUE(keymap) << desktop.logs();
    const auto roles = ModifierRoles::fromKeymap(*keymap);
    ASSERT_TRUE(roles) << *keymap;
    EXPECT_EQ(roles->roleOf(KEY_CAPSLOCK), c.capsLock);
    EXPECT_EQ(roles->roleOf(KEY_LEFTCTRL), Modifier::control);
    EXPECT_EQ(roles->roleOf(KEY_LEFTALT), Modifier::alt);
  }
}

}  // namespace
}  // namespace qc::linux_desktop
