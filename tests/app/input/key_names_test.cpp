/*
 * Checks the names shown for keys and the conversions between key codes and Linux or xkb codes. A
 * name is either fixed, as for Space or F1, or taken from the loaded keyboard layout, as for keys
 * that type a character; a `KeyNames` without a layout has just the fixed ones. An empty result
 * means that there is no name or no key.
 */
#include "Ostvar/input/key_names.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace key_names_test {

namespace {

using namespace ostvar::input;

// A layout that can't be loaded is recorded as a failure, and the test goes on with a `KeyNames`
// that has no layout instead of reading a value that is not there.
KeyNames layout(const std::string& name, const std::string& variant = "") {
  auto names = KeyNames::from_layout(name, variant);
  if (names) return *names;
  ADD_FAILURE() << name << ": " << names.error();
  return KeyNames();
}

TEST(KeyNames, UnderTwoLayouts) {
  const KeyNames us = layout("us");
  const KeyNames fr = layout("fr");
  // Code 0 is A on the US layout and Q on the French one, so a label follows the layout and not
  // the code. Letters appear in upper case, hence É for the French key of 2. A dead key types no
  // character by itself and gets no label. A code past the table, such as 300, gives an empty
  // result too.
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
      {"Home", 115, "Home", "Home"},
      {"End", 119, "End", "End"},
      {"Page Up", 116, "Page Up", "Page Up"},
      {"Page Down", 121, "Page Down", "Page Down"},
      {"Insert, at the Help position", 114, "Insert", "Insert"},
      {"F1", 122, "F1", "F1"},
      {"F2", 120, "F2", "F2"},
      {"F3", 99, "F3", "F3"},
      {"F4", 118, "F4", "F4"},
      {"F5", 96, "F5", "F5"},
      {"F6", 97, "F6", "F6"},
      {"F7", 98, "F7", "F7"},
      {"F8", 100, "F8", "F8"},
      {"F9", 101, "F9", "F9"},
      {"F10", 109, "F10", "F10"},
      {"F11", 103, "F11", "F11"},
      {"F12", 111, "F12", "F12"},
      {"F13, whatever symbol the layout gives it", 105, "F13", "F13"},
      {"F20", 90, "F20", "F20"},
      {"keypad 0", 82, "0 numérico", "0 numérico"},
      {"keypad 1", 83, "1 numérico", "1 numérico"},
      {"keypad 5", 87, "5 numérico", "5 numérico"},
      {"keypad 9", 92, "9 numérico", "9 numérico"},
      {"keypad /", 75, "/ numérico", "/ numérico"},
      {"keypad *", 67, "* numérico", "* numérico"},
      {"keypad -", 78, "- numérico", "- numérico"},
      {"keypad +", 69, "+ numérico", "+ numérico"},
      {"keypad decimal key", 65, ". numérico", ". numérico"},
      {"Num Lock, at the keypad's Clear position", 71, "Num Lock", "Num Lock"},
      {"left Shift", 56, "Shift", "Shift"},
      {"right Control", 62, "Ctrl direito", "Ctrl direito"},
      {"left Alt", 58, "Alt", "Alt"},
      {"right Alt: Alt Gr where the layout has it", 61, "Alt direito", "Alt Gr"},
      {"left Super", 55, "Super", "Super"},
      {"Caps Lock", 57, "Caps Lock", "Caps Lock"},
      {"volume up", 72, "Aumentar volume", "Aumentar volume"},
      {"mute", 74, "Sem som", "Sem som"},
      {"a code with no key", 52, std::nullopt, std::nullopt},
      {"a code past the table", 300, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(us.label(c.key), c.us) << c.what << " (us)";
    EXPECT_EQ(fr.label(c.key), c.fr) << c.what << " (fr)";
  }
}

// Every default shortcut's key has a name on the Brazilian layout, the
// "Último alerta" key (Home) among them.
TEST(KeyNames, EveryDefaultKeyHasANameOnTheBrazilianLayout) {
  const KeyNames br = layout("br");
  for (const auto& [action, chords] : KeyBindings::default_table()) {
    for (const Chord& c : chords) {
      const auto name = br.label(c.key_code);
      // The presence test comes first because the name may be dereferenced just when it exists.
      EXPECT_TRUE(name.has_value() && !name->empty()) << label(action) << ": key " << c.key_code;
    }
  }
  EXPECT_EQ(br.label(115), "Home");
  EXPECT_EQ(br.label(41), "Ç");
  // The keypad's decimal key takes its symbol from the layout: a comma here, a point on the US
  // layout.
  EXPECT_EQ(br.label(65), ", numérico");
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
    // Codes without a position are skipped; the others must have distinct Linux codes and convert
    // back to themselves, so neither direction loses a key.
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
  // The result is a present 0, so callers must test for presence and not for a nonzero code.
  EXPECT_EQ(key_code_for_xkb(38), 0);   // A
  // xkb codes are Linux codes plus 8, so 3 lies below the offset and must give an empty result
  // instead of wrapping below zero.
  EXPECT_EQ(key_code_for_xkb(3), std::nullopt);
}

TEST(KeyNames, HeldModifiers) {
  EXPECT_EQ(modifiers_held(false, false, false, false), 0);
  // The first argument stands for Shift and the third for Option; the flags are combined with a
  // bitwise or.
  EXPECT_EQ(modifiers_held(true, false, true, false), kShift | kOption);
  EXPECT_EQ(modifiers_held(true, true, true, true), kSupportedModifiers);
}

}  // namespace

}  // namespace key_names_test
