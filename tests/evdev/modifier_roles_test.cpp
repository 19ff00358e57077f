#include "platform/linux/evdev/modifier_roles.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include "keymaps.h"

namespace qc {
namespace {

using linux_desktop::ModifierRoles;
using platform::Modifier;

struct RolesCase {
  const char* options;  // XKB options of a US layout
  std::vector<std::pair<unsigned, std::optional<Modifier>>> roles;
};

TEST(ModifierRoles, TheKeymapSaysWhichModifierEachKeyIs) {
  const RolesCase cases[] = {
      {"",
       {{KEY_LEFTSHIFT, Modifier::shift},
        {KEY_RIGHTCTRL, Modifier::control},
        {KEY_LEFTALT, Modifier::alt},
        {KEY_LEFTMETA, Modifier::super},
        {KEY_CAPSLOCK, Modifier::capsLock},
        {KEY_A, std::nullopt}}},
      {"ctrl:nocaps", {{KEY_CAPSLOCK, Modifier::control}, {KEY_LEFTCTRL, Modifier::control}}},
      {"altwin:swap_alt_win", {{KEY_LEFTALT, Modifier::super}, {KEY_LEFTMETA, Modifier::alt}}},
      {"caps:swapescape", {{KEY_ESC, Modifier::capsLock}, {KEY_CAPSLOCK, std::nullopt}}},
  };
  for (const RolesCase& c : cases) {
    SCOPED_TRACE(c.options);
    const auto roles = ModifierRoles::fromKeymap(test::usKeymap(c.options));
    ASSERT_TRUE(roles);
    for (const auto& [code, role] : c.roles) EXPECT_EQ(roles->roleOf(code), role) << code;
  }
}

TEST(ModifierRoles, WithoutAKeymapTheUsualLayoutsRolesHold) {
  EXPECT_FALSE(ModifierRoles::fromKeymap("not a keymap"));
  const ModifierRoles usual;
  EXPECT_EQ(usual.roleOf(KEY_RIGHTMETA), Modifier::super);
  EXPECT_EQ(usual.roleOf(KEY_CAPSLOCK), Modifier::capsLock);
  EXPECT_EQ(usual.roleOf(KEY_ESC), std::nullopt);
}

}  // namespace
}  // namespace qc
