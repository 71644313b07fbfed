/*
 * Checks the in-memory rules for key bindings: which action a key press triggers, when two chords
 * overlap, which tables are valid and how a table changes. A chord holds a key code, modifiers and
 * a flag that lets further gameplay modifiers be held. Validation and conflict search both report
 * overlapping chords, and a refused rebind leaves the bindings as they were. The expected errors
 * fix the order of the checks as well as their kinds.
 */
#include "Ostvar/input/key_bindings.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace key_bindings_test {

namespace {

using namespace ostvar::input;

// Key codes by position.
constexpr u16 kReturn = 36, kKeypadEnter = 76, kOne = 18, kPeriod = 47, kX = 7, kQ = 12, kH = 4;

// Matches when the held modifiers equal `m`, so exact(kPeriod) no longer matches once Shift is
// down.
Chord exact(u16 key, Modifiers m = 0) { return {key, m, false}; }
// Matches when the held modifiers include `m`, with other gameplay modifiers allowed on top; the
// menu modifier still prevents a match.
Chord permissive(u16 key, Modifiers m = 0) { return {key, m, true}; }

TEST(KeyBindings, TheDefaultTable) {
  const KeyBindings bindings;
  EXPECT_TRUE(validate(bindings.table()).has_value());
  EXPECT_EQ(bindings.table().size(), 24u);
  EXPECT_EQ(bindings.chords(Action::enter), (std::vector<Chord>{permissive(kReturn), permissive(kKeypadEnter)}));
  EXPECT_EQ(bindings.chords(Action::main_structure), (std::vector<Chord>{exact(kH)}));
  int modern = 0;
  for (const Action a : kAllActions) modern += is_modern(a) ? 1 : 0;
  EXPECT_EQ(modern, 4);
  EXPECT_EQ(virtual_key(Action::tab), 9);
  EXPECT_EQ(virtual_key(Action::digit0), 48);
  // A modern action has no legacy key, so the result is empty instead of some number.
  EXPECT_EQ(virtual_key(Action::last_alert), std::nullopt);
  EXPECT_EQ(label(Action::delete_forward), "Delete (à frente)");
  EXPECT_EQ(file_name(Action::delete_forward), "delete");
  EXPECT_EQ(action_from_file_name("nextIdleMilitary"), Action::next_idle_military);
  EXPECT_EQ(action_from_file_name("jump"), std::nullopt);
}

// Digit 1 has a permissive chord, so Control and Alt held together still give it, while period has
// an exact one and Shift turns it away. With the menu modifier held, even the permissive Return
// and 1 are not found.
TEST(KeyBindings, LookupOfKeyPresses) {
  const KeyBindings bindings;
  const struct {
    const char* what;
    u16 key;
    Modifiers held;
    std::optional<Action> action;
  } cases[] = {
      {"Return", kReturn, 0, Action::enter},
      {"keypad Enter", kKeypadEnter, 0, Action::enter},
      {"Shift+1: the digit's chord allows gameplay modifiers", kOne, kShift, Action::digit1},
      {"Control+Alt+1", kOne, kControl | kOption, Action::digit1},
      {"period", kPeriod, 0, Action::next_idle_worker},
      {"Shift+period: the modern chord is exact", kPeriod, kShift, std::nullopt},
      {"the menu modifier with a bound key", kReturn, kCommand, std::nullopt},
      {"the menu modifier with Shift", kOne, kCommand | kShift, std::nullopt},
      {"an unbound key", kQ, 0, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(bindings.action(c.key, c.held), c.action) << c.what;
}

// Two chords overlap when some key press would match both. Permissive Shift+1 and permissive
// Control+1 overlap, since holding both modifiers satisfies each. Exact 1 stays clear of
// permissive Shift+1, because the one press it accepts has no Shift. A chord with the menu
// modifier matches no press, so it does not overlap even its twin.
TEST(KeyBindings, OverlapOfChords) {
  const struct {
    const char* what;
    Chord a;
    Chord b;
    bool overlap;
  } cases[] = {
      {"identical exact chords", exact(kOne, kShift), exact(kOne, kShift), true},
      {"exact chords with other modifiers", exact(kOne, kShift), exact(kOne, kControl), false},
      {"other keys", exact(kOne), exact(kX), false},
      {"exact Shift+1 within permissive 1", exact(kOne, kShift), permissive(kOne), true},
      {"exact 1 outside permissive Shift+1", exact(kOne), permissive(kOne, kShift), false},
      {"two permissive chords on one key", permissive(kOne, kShift), permissive(kOne, kControl), true},
      {"a chord with the menu modifier", exact(kOne, kCommand), exact(kOne, kCommand), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(overlap(c.a, c.b), c.overlap) << c.what;
    EXPECT_EQ(overlap(c.b, c.a), c.overlap) << c.what << " (reversed)";
  }
}

TEST(KeyBindings, ValidationInItsOrder) {
  // Replaces the chords of one action in a valid default table, so the error reported comes from
  // that change.
  const auto with = [](Action action, std::vector<Chord> chords) {
    Table t = KeyBindings::default_table();
    t[action] = std::move(chords);
    return t;
  };
  Table missing_one = KeyBindings::default_table();
  missing_one.erase(Action::main_structure);
  Table missing_and_bad = missing_one;
  // Key 200 is invalid as well, but the absent action must be reported first.
  missing_and_bad[Action::enter] = {exact(200)};

  // For one chord the key code is checked before the modifiers: 63 with modifiers 16 reports the
  // code. Modifiers 9 are 8 + 1, the menu modifier with Shift, and count as reserved, while 16 is
  // invalid. A conflict names the action that comes first in action order, whichever one was
  // changed: Shift+1 on X gives X and 1, but on last_alert it gives 1 and last_alert.
  const struct {
    const char* what;
    Table table;
    BindingError error;
    const char* text;
  } cases[] = {
      {"an action missing", missing_one, BindingError::of(BindingError::Kind::incomplete_actions),
       "O arquivo não contém todas as ações de teclado."},
      {"an action missing comes before any chord", missing_and_bad,
       BindingError::of(BindingError::Kind::incomplete_actions), "O arquivo não contém todas as ações de teclado."},
      {"X on Return", with(Action::x, {exact(kReturn)}), BindingError::conflict(Action::enter, Action::x),
       "Conflito de atalhos entre Enter e X."},
      {"one chord twice", with(Action::x, {exact(kQ), exact(kQ)}), BindingError::conflict(Action::x, Action::x),
       "Conflito de atalhos entre X e X."},
      {"key code 63", with(Action::x, {exact(63)}), BindingError::invalid_key_code(63),
       "Código de tecla inválido: 63."},
      {"key code 54", with(Action::x, {exact(54)}), BindingError::invalid_key_code(54),
       "Código de tecla inválido: 54."},
      {"key code 128", with(Action::x, {exact(128)}), BindingError::invalid_key_code(128),
       "Código de tecla inválido: 128."},
      {"Shift and the menu modifier", with(Action::x, {exact(kQ, 9)}),
       BindingError::of(BindingError::Kind::reserved_for_menu),
       "Combinações com Super são reservadas aos menus do app."},
      {"modifiers 16", with(Action::x, {exact(kQ, 16)}), BindingError::of(BindingError::Kind::invalid_modifiers),
       "A combinação contém modificadores inválidos."},
      {"the key code is checked before the modifiers", with(Action::x, {exact(63, 16)}),
       BindingError::invalid_key_code(63), "Código de tecla inválido: 63."},
      {"exact Shift+1 on an earlier action", with(Action::x, {exact(kOne, kShift)}),
       BindingError::conflict(Action::x, Action::digit1), "Conflito de atalhos entre X e 1."},
      {"exact Shift+1 on a later action", with(Action::last_alert, {exact(kOne, kShift)}),
       BindingError::conflict(Action::digit1, Action::last_alert),
       "Conflito de atalhos entre 1 e Último alerta (moderno)."},
      {"a later action's chord is reported against the earlier owner", with(Action::escape, {exact(kH)}),
       BindingError::conflict(Action::escape, Action::main_structure),
       "Conflito de atalhos entre Esc e Santuário (moderno)."},
  };
  for (const auto& c : cases) {
    const auto result = validate(c.table);
    ASSERT_FALSE(result.has_value()) << c.what;
    EXPECT_EQ(result.error(), c.error) << c.what;
    EXPECT_EQ(result.error().description(), c.text) << c.what;
  }
}

TEST(KeyBindings, ValidTablesOfNote) {
  Table t = KeyBindings::default_table();
  t[Action::digit1] = {exact(kOne, kShift), exact(kOne, kControl)};  // two exact chords, other modifiers
  // An empty list keeps the action present, which passes the completeness check; erasing the entry
  // would not.
  t[Action::x] = {};                                                 // no key at all
  EXPECT_TRUE(validate(t).has_value());
}

TEST(KeyBindings, AFailedRebindKeepsTheTable) {
  KeyBindings bindings;
  const auto result = bindings.rebind(Action::x, {exact(kReturn)});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), BindingError::conflict(Action::enter, Action::x));
  EXPECT_EQ(bindings, KeyBindings());

  ASSERT_TRUE(bindings.rebind(Action::x, {exact(kQ, kShift)}).has_value());
  EXPECT_EQ(bindings.action(kQ, kShift), Action::x);
  // A rebind replaces the action's chords instead of adding to them, so the old key no longer
  // triggers X.
  EXPECT_EQ(bindings.action(kX, 0), std::nullopt);
  bindings.reset_to_defaults();
  EXPECT_EQ(bindings, KeyBindings());
}

TEST(KeyBindings, ConflictsListsOwnersInOrder) {
  const KeyBindings bindings;
  EXPECT_EQ(bindings.conflicts(permissive(kReturn)), std::vector<Action>{Action::enter});
  // The second argument leaves out one action, so a chord can be tested for the action that
  // already owns it without reporting that action against itself.
  EXPECT_EQ(bindings.conflicts(permissive(kReturn), Action::enter), std::vector<Action>{});
  EXPECT_EQ(bindings.conflicts(exact(kOne, kShift | kControl)), std::vector<Action>{Action::digit1});
  EXPECT_EQ(bindings.conflicts(exact(kPeriod, kShift)), std::vector<Action>{});
}

}  // namespace

}  // namespace key_bindings_test
