/*
 * Plays scripts of key events against a HotkeyRouter and compares two records: what it sent to the
 * game and how it answered each key event. Harness supplies a clock that moves only on request and
 * sinks that write presses, releases and commands into one list, so their relative order is
 * checked too. The later tests call the router directly to release all keys and to swap tables,
 * which happens in two steps: prepare an installer, then run it.
 */
#include "Ostvar/input/hotkey_router.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hotkey_router_test {

namespace {

using namespace ostvar::input;

// Key codes as the router receives them. The scripts expect legacy values in return, for example
// 18 for the digit 1 gives "+49" and 7 for X gives "+88".
constexpr u16 kReturn = 36, kKeypadEnter = 76, kOne = 18, kTwo = 19, kPeriod = 47, kX = 7, kQ = 12, kH = 4;

// One step of a script: a key going down or up, a modifier change, a clock
// move, a focus change.
struct Step {
  // down and repeat both end in key_down and differ only in its repeat flag. wait touches nothing
  // but the clock.
  enum class Kind { down, repeat, up, modifiers, wait, focus_lost } kind;
  u16 key = 0;
  Modifiers modifiers = 0;
  double seconds = 0;
};
Step down(u16 key, Modifiers m = 0) { return {Step::Kind::down, key, m, 0}; }
Step repeat(u16 key, Modifiers m = 0) { return {Step::Kind::repeat, key, m, 0}; }
Step up(u16 key, Modifiers m = 0) { return {Step::Kind::up, key, m, 0}; }
Step modifiers(Modifiers m) { return {Step::Kind::modifiers, 0, m, 0}; }
Step wait(double seconds) { return {Step::Kind::wait, 0, 0, seconds}; }
Step focus_lost() { return {Step::Kind::focus_lost, 0, 0, 0}; }

// Everything the router sent, in order: "+13" a press, "-13" a release,
// "group 49" and "worker" commands; and each key event's disposition.
struct Run {
  std::vector<std::string> sent;
  // Only down, repeat and up add an entry. Modifier changes, waits and focus changes have no
  // disposition, so this list can be shorter than the script.
  std::vector<Disposition> answers;
};

struct Harness {
  // Declared before router, whose clock callback reads it. That callback and the sinks hold this,
  // so a Harness must not be copied or moved.
  double now = 100.0;
  Run run;
  HotkeyRouter router;

  explicit Harness(bool modern)
      : router(
            KeyBindings(), [this] { return now; },
            [this](const KeyEvent& e) { run.sent.push_back((e.down ? "+" : "-") + std::to_string(e.virtual_key)); }) {
    router.set_active(true);
    router.set_modern_enabled(modern);
    // Set even when modern routing is off, so that a command sent by mistake would show up in the
    // list and fail the comparison.
    router.set_modern_sink([this](const ModernCommand& c) {
      switch (c.kind) {
        case ModernCommand::Kind::center_group:
          run.sent.push_back("group " + std::to_string(c.group_key));
          break;
        case ModernCommand::Kind::next_idle_worker:
          run.sent.push_back("worker");
          break;
        default:
          // No script expects this text, so a command of another kind fails its row.
          run.sent.push_back("other command");
          break;
      }
    });
  }

  void play(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      switch (s.kind) {
        case Step::Kind::down:
          run.answers.push_back(router.key_down(s.key, s.modifiers, false));
          break;
        case Step::Kind::repeat:
          run.answers.push_back(router.key_down(s.key, s.modifiers, true));
          break;
        case Step::Kind::up:
          run.answers.push_back(router.key_up(s.key, s.modifiers));
          break;
        case Step::Kind::modifiers:
          router.synchronize_modifiers(s.modifiers);
          break;
        case Step::Kind::wait:
          // Time stands still between steps otherwise, so two taps with no wait between them are 0
          // s apart.
          now += s.seconds;
          break;
        case Step::Kind::focus_lost:
          router.set_active(false);
          break;
      }
    }
  }
};

constexpr Disposition H = Disposition::handled;
constexpr Disposition U = Disposition::unhandled;
constexpr Disposition M = Disposition::native_menu;

TEST(HotkeyRouter, KeyScripts) {
  const struct {
    const char* what;
    bool modern;
    std::vector<Step> steps;
    // Holds changes of state, not key events. Return and keypad Enter both map to 13: the first
    // press gives "+13", the second nothing, the first release nothing because the other key still
    // holds 13, and the last one "-13". Modifiers are mirrored before the key they come with, so
    // Shift+1 gives "+16" and then "+49".
    std::vector<std::string> sent;
    // A handled key may send nothing. In a double tap the second press becomes "group 49" in place
    // of "+49", and its release is swallowed too, yet all four events answer H. That command also
    // uses up the remembered tap, so a third tap starts over with "+49".
    std::vector<Disposition> answers;
  } cases[] = {
      {"Return down and up", false, {down(kReturn), up(kReturn)}, {"+13", "-13"}, {H, H}},
      {"Return and keypad Enter held together press 13 once",
       false,
       {down(kReturn), down(kKeypadEnter), up(kReturn), up(kKeypadEnter)},
       {"+13", "-13"},
       {H, H, H, H}},
      {"Shift+1: Shift reaches the game first and leaves on its own",
       false,
       {modifiers(kShift), down(kOne, kShift), modifiers(0), up(kOne)},
       {"+16", "+49", "-16", "-49"},
       {H, H}},
      {"Shift pressed with the key itself is mirrored before it", false, {down(kOne, kShift)}, {"+16", "+49"}, {H}},
      {"Control+1 and Alt+X reach the game with 17 and 18 held",
       false,
       {down(kOne, kControl), up(kOne, kControl), modifiers(0), down(kX, kOption)},
       {"+17", "+49", "-49", "-17", "+18", "+88"},
       {H, H, H}},
      {"the menu modifier with Q sends nothing, even with keys held",
       false,
       {down(kX), down(kQ, kCommand), up(kQ, kCommand)},
       {"+88"},
       {H, M, M}},
      {"a menu chord on a bound key", false, {down(kReturn, kCommand)}, {}, {M}},
      {"a bound key's repeats are consumed silently",
       false,
       {down(kX), repeat(kX), repeat(kX), up(kX)},
       {"+88", "-88"},
       {H, H, H, H}},
      {"an unbound key's repeats pass on", false, {down(kQ), repeat(kQ), up(kQ)}, {}, {U, U, U}},
      {"a repeat without its first press passes on", false, {repeat(kX)}, {}, {U}},
      {"1 tapped twice quickly centres group 1",
       true,
       {down(kOne), up(kOne), wait(0.2), down(kOne), up(kOne)},
       {"+49", "-49", "group 49"},
       {H, H, H, H}},
      {"a third quick tap is an ordinary tap again",
       true,
       {down(kOne), up(kOne), wait(0.1), down(kOne), up(kOne), wait(0.1), down(kOne), up(kOne)},
       {"+49", "-49", "group 49", "+49", "-49"},
       {H, H, H, H, H, H}},
      {"exactly 0.35 s apart still counts",
       true,
       {down(kOne), up(kOne), wait(0.35), down(kOne), up(kOne)},
       {"+49", "-49", "group 49"},
       {H, H, H, H}},
      {"more than 0.35 s apart: two taps",
       true,
       {down(kOne), up(kOne), wait(0.36), down(kOne), up(kOne)},
       {"+49", "-49", "+49", "-49"},
       {H, H, H, H}},
      {"1 then 2: no command",
       true,
       {down(kOne), up(kOne), down(kTwo), up(kTwo)},
       {"+49", "-49", "+50", "-50"},
       {H, H, H, H}},
      {"Shift+1 twice: no command (modifiers held)",
       true,
       {down(kOne, kShift), up(kOne, kShift), down(kOne, kShift), up(kOne, kShift)},
       {"+16", "+49", "-49", "+49", "-49"},
       {H, H, H, H}},
      {"an unbound key between two taps leaves the tap",
       true,
       {down(kOne), up(kOne), down(kQ), up(kQ), down(kOne), up(kOne)},
       {"+49", "-49", "group 49"},
       {H, H, U, U, H, H}},
      {"a legacy key between two taps forgets the tap",
       true,
       {down(kOne), up(kOne), down(kX), up(kX), down(kOne), up(kOne)},
       {"+49", "-49", "+88", "-88", "+49", "-49"},
       {H, H, H, H, H, H}},
      {"0 is no group", true, {down(29), up(29), down(29), up(29)}, {"+48", "-48", "+48", "-48"}, {H, H, H, H}},
      {"without modern routing digits never centre",
       false,
       {down(kOne), up(kOne), down(kOne), up(kOne)},
       {"+49", "-49", "+49", "-49"},
       {H, H, H, H}},
      {"without modern routing period passes on", false, {down(kPeriod), up(kPeriod)}, {}, {U, U}},
      {"with modern routing period is a command", true, {down(kPeriod), up(kPeriod)}, {"worker"}, {H, H}},
      {"losing focus with X and Shift held releases 16 then 88",
       false,
       {down(kX, kShift), focus_lost()},
       {"+16", "+88", "-16", "-88"},
       {H}},
      {"after losing focus keys pass on", false, {focus_lost(), down(kX), up(kX, kCommand)}, {}, {U, M}},
      {"a key up without its press passes on", false, {up(kX)}, {}, {U}},
  };
  for (const auto& c : cases) {
    // Held keys, the remembered tap and the clock all live in the harness, so each row needs its
    // own.
    Harness h(c.modern);
    h.play(c.steps);
    EXPECT_EQ(h.run.sent, c.sent) << c.what;
    EXPECT_EQ(h.run.answers, c.answers) << c.what;
  }
}

TEST(HotkeyRouter, ReleasingEverythingInAscendingOrder) {
  Harness h(false);
  // Pressed as 16, 17, 88, 13, 49, which is not ascending, so the sorted releases can't simply be
  // the order of pressing.
  h.play({down(kX, kShift | kControl), down(kReturn, kShift | kControl), down(kOne, kShift | kControl)});
  // Drops the five presses, leaving the list to hold releases alone.
  h.run.sent.clear();
  h.router.release_all_held_keys();
  EXPECT_EQ(h.run.sent, (std::vector<std::string>{"-13", "-16", "-17", "-49", "-88"}));
  EXPECT_TRUE(h.router.held_keys().empty());
  // The keys coming up afterwards send nothing more.
  h.play({up(kX), up(kReturn)});
  // Still the five releases from above: the router has forgotten the keys, so their physical
  // release must not send a second "-88" or "-13".
  EXPECT_EQ(h.run.sent.size(), 5u);
}

TEST(HotkeyRouter, InstallingTables) {
  Harness h(false);
  // X stays held through the first two attempts below, so an unwanted release would show as "-88".
  h.play({down(kX)});
  // Equal to the current table: nothing is released.
  auto same = h.router.prepare_installation(KeyBindings());
  ASSERT_TRUE(same.has_value());
  (*same)();
  EXPECT_EQ(h.run.sent, (std::vector<std::string>{"+88"}));

  // In this table X's action moves to the H key and main_structure has no chord at all.
  KeyBindings moved;
  ASSERT_TRUE(moved.rebind(Action::main_structure, {}).has_value());
  ASSERT_TRUE(moved.rebind(Action::x, {{kH, 0, false}}).has_value());
  // A refusing host check changes nothing.
  const auto refused = h.router.prepare_installation(moved, [](const KeyBindings&) -> Result<void, BindingError> {
    return fail(BindingError::of(BindingError::Kind::write_failed));
  });
  ASSERT_FALSE(refused.has_value());
  // The check's own error comes back unchanged, so the caller can tell why the table was refused.
  EXPECT_EQ(refused.error(), BindingError::of(BindingError::Kind::write_failed));
  EXPECT_EQ(h.router.bindings(), KeyBindings());

  auto install = h.router.prepare_installation(moved);
  ASSERT_TRUE(install.has_value());
  (*install)();
  // The held 88 is released as part of the switch. Under the new table the physical X no longer
  // leads to it, so its release could not be matched later.
  EXPECT_EQ(h.run.sent, (std::vector<std::string>{"+88", "-88"}));
  EXPECT_EQ(h.router.bindings(), moved);
  h.play({down(kX)});
  EXPECT_EQ(h.run.answers.back(), Disposition::unhandled);
  h.play({down(kH)});
  // The legacy key belongs to the action, not to the physical key: H now sends the 88 that X used
  // to send.
  EXPECT_EQ(h.run.sent.back(), "+88");
  // Run twice, it installs once: the held H stays held.
  (*install)();
  // A second installation that let go of the keys would leave "-88" at the end of the list.
  EXPECT_EQ(h.run.sent.back(), "+88");
}

}  // namespace

}  // namespace hotkey_router_test
