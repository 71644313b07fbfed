#include "Ostvar/input/key_names.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace key_names_test {

namespace {

using namespace ostvar::hotkeys;

KeyNames layout(const std::string& name, const std::string& variant = "") {
  auto names = KeyNames::from_layout(name, variant);
  if (names) return *names;
  ADD_FAILURE() << name << ": " << names.error();
  return KeyNames();
}

TEST(KeyNames, UnderTwoLayouts) {
  const KeyNames us = layout("us");
  const KeyNames fr = layout("fr");
  const struct {
    const char* what;
    u16 key;
    std::optional<std::string> us;
    std::optional<std::string> fr;
  } cases[] = {
      {"the key of A", 0, "A", "Q"},
      {"the key of Q", 12, "Q", "A"},
      {"the key of W", 13, "W", "Z"},
      {"the key of X", 7, "X", "X"},
      {"the key of H", 4, "H", "H"},
      {"the key of 1", 18, "1", "&"},
      {"the key of 2", 19, "2", "É"},
      {"the key of semicolon", 41, ";", "M"},
      {"the key of period", 47, ".", ":"},
      {"the key of [: a dead key on the French layout", 33, "[", std::nullopt},
      {"Space, whatever the layout", 49, "Espaço", "Espaço"},
      {"Return", 36, "Enter", "Enter"},
      {"keypad Enter", 76, "Enter numérico", "Enter numérico"},
      {"Escape", 53, "Esc", "Esc"},
      {"Backspace", 51, "⌫", "⌫"},
      {"Tab", 48, "Tab", "Tab"},
      {"forward Delete", 117, "Delete", "Delete"},
      {"left arrow", 123, "←", "←"},
      {"up arrow", 126, "↑", "↑"},
      {"Home: no printable character", 115, std::nullopt, std::nullopt},
      {"F1", 122, std::nullopt, std::nullopt},
      {"Shift", 56, std::nullopt, std::nullopt},
      {"a code with no key", 52, std::nullopt, std::nullopt},
      {"a code past the table", 300, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(us.label(c.key), c.us) << c.what << " (us)";
    EXPECT_EQ(fr.label(c.key), c.fr) << c.what << " (fr)";
  }
}

TEST(KeyNames, WithoutALayoutOnlyFixedNames) {
  const KeyNames none;
  EXPECT_EQ(none.label(49), "Espaço");
  EXPECT_EQ(none.label(0), std::nullopt);
}

TEST(KeyNames, AnUnknownLayoutIsRefused) {
  const auto names = KeyNames::from_layout("no-such-layout");
  ASSERT_FALSE(names.has_value());
  EXPECT_NE(names.error().find("no-such-layout"), std::string::npos);
  EXPECT_FALSE(KeyNames::from_keymap_text("xkb_keymap { nonsense").has_value());
}

TEST(KeyNames, PositionsMapBothWays) {
  std::set<std::uint32_t> seen;
  for (u16 key = 0; key < 128; ++key) {
    const auto evdev = evdev_for_key_code(key);
    if (!evdev) continue;
    EXPECT_TRUE(seen.insert(*evdev).second) << "two keys at Linux code " << *evdev;
    EXPECT_EQ(key_code_for_evdev(*evdev), key);
  }
  // Every default key has a position.
  for (const auto& [action, chords] : KeyBindings::default_table()) {
    for (const Chord& c : chords) EXPECT_TRUE(evdev_for_key_code(c.key_code).has_value()) << c.key_code;
  }
  EXPECT_EQ(evdev_for_key_code(0), 30u);  // A
  EXPECT_EQ(key_code_for_evdev(28), 36);  // Return
  EXPECT_EQ(key_code_for_evdev(0), std::nullopt);
  EXPECT_EQ(key_code_for_xkb(36), 36);  // Return: Linux 28 + 8
  EXPECT_EQ(key_code_for_xkb(38), 0);   // A
  EXPECT_EQ(key_code_for_xkb(3), std::nullopt);
}

TEST(KeyNames, HeldModifiers) {
  EXPECT_EQ(modifiers_held(false, false, false, false), 0);
  EXPECT_EQ(modifiers_held(true, false, true, false), kShift | kOption);
  EXPECT_EQ(modifiers_held(true, true, true, true), kSupportedModifiers);
}

}  // namespace

}  // namespace key_names_test
