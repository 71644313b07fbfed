// The game view's keys through the player's shortcuts: a bound key holds its
// legacy key while it is down, modifiers are mirrored, menu chords go to the
// menus, and going inactive lets every held key go.
#include "Ostvar/input/key_routing.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace key_routing_test {
namespace {

using Disposition = ostvar::input::KeyRouter::Disposition;
using ostvar::hotkeys::KeyBindings;
using ostvar::input::ShortcutKeyRouter;

// The first legacy action of the default table with a chord of no modifier.
std::pair<std::uint16_t, int> some_bound_key() {
  for (const auto& [action, chords] : KeyBindings::default_table()) {
    const auto vkey = ostvar::hotkeys::virtual_key(action);
    if (!vkey) continue;
    for (const auto& chord : chords) {
      if (chord.modifiers == 0) return {chord.key_code, *vkey};
    }
  }
  ADD_FAILURE() << "no legacy action without modifiers in the default table";
  return {0, 0};
}

TEST(ShortcutKeyRouter, ABoundKeyHoldsItsLegacyKeyWhileDown) {
  ShortcutKeyRouter router(KeyBindings(), [] { return 0.0; });
  std::vector<std::pair<int, bool>> sent;
  router.set_sink([&](int vkey, bool down) { sent.emplace_back(vkey, down); });
  const auto [code, vkey] = some_bound_key();

  // Inactive (the view has not the keys): nothing is held.
  EXPECT_EQ(router.key_down(code, 0, false), Disposition::unhandled);
  EXPECT_TRUE(sent.empty());

  router.set_active(true);
  EXPECT_EQ(router.key_down(code, 0, false), Disposition::handled);
  EXPECT_EQ(router.held_keys(), std::vector<int>{vkey});
  EXPECT_EQ(router.key_up(code, 0), Disposition::handled);
  EXPECT_EQ(sent, (std::vector<std::pair<int, bool>>{{vkey, true}, {vkey, false}}));

  // Shift mirrored as legacy key 16; going inactive lets it go.
  sent.clear();
  router.synchronize_modifiers(ostvar::input::modifier::kShift);
  router.set_active(false);
  EXPECT_EQ(sent, (std::vector<std::pair<int, bool>>{{16, true}, {16, false}}));
  EXPECT_TRUE(router.held_keys().empty());
}

TEST(ShortcutKeyRouter, MenuChordsGoToTheMenus) {
  ShortcutKeyRouter router(KeyBindings(), [] { return 0.0; });
  router.set_active(true);
  int sent = 0;
  router.set_sink([&](int, bool) { ++sent; });
  const auto [code, vkey] = some_bound_key();
  EXPECT_EQ(router.key_down(code, ostvar::input::modifier::kCommand, false), Disposition::menu);
  EXPECT_EQ(sent, 0);
  (void)vkey;
}

}  // namespace
}  // namespace key_routing_test
