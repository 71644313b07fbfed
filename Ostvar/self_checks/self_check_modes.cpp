/*
 * Answers every question about a mode from constant data. One table row per mode serves both
 * lookups: facts() goes straight to the row by the enum's value, while mode_of_option() searches
 * the rows for the option's text. The wait rules are kept apart in a switch, which starts from the
 * defaults of WaitRules and writes down only where a mode differs. The texts are views of string
 * literals, so callers may keep them for the whole run.
 */
#include "Ostvar/self_checks/self_check_modes.hpp"

#include "Ostvar/self_checks/check_names.hpp"

namespace ostvar::self_checks {

namespace {

// Leaves out kKeyCounts, so a mode that uses this set reports its checks without the two totals.
constexpr unsigned kPlayedKeys = kKeyChecks | kKeyState | kKeyWindowVisible | kKeyCommit | kKeyError;
// Leaves out kKeyError: autosave, save_load and campaign add it in their rows, while save goes
// without it.
constexpr unsigned kCountedKeys = kKeyChecks | kKeyCounts | kKeyState | kKeyWindowVisible | kKeyCommit;
// Carries neither "state" nor "nativeWindowVisible"; the two modes that use it also finish without
// pausing the game, so no status is handed on for them.
constexpr unsigned kPlayerWindowKeys =
    kKeyChecks | kKeyCounts | kKeyInfo | kKeyEdition | kKeySeconds | kKeyCommit | kKeyError;

// In the order of Mode.
constexpr std::array<ModeFacts, kModeCount> kFacts = {{
    {Mode::player, "--player-smoke", "Player smoke report: ", false, kPlayedKeys | kKeyEdition,
     VerdictRule::expected_count, check_names::kPlayer.size(), true, false},
    {Mode::first_use, "--first-use-smoke", "First-use smoke report: ", false, kPlayerWindowKeys,
     VerdictRule::expected_count, check_names::kFirstUse.size(), false, false},
    {Mode::save_manager, "--save-manager-smoke", "Save manager smoke report: ", false, kPlayerWindowKeys,
     VerdictRule::expected_count, check_names::kSaveManager.size(), false, false},
    {Mode::save, "--save-smoke", "Save smoke report: ", false, kCountedKeys, VerdictRule::all_true, 0, false, false},
    {Mode::autosave, "--autosave-smoke", "Autosave smoke report: ", false, kCountedKeys | kKeyError,
     VerdictRule::all_true, 0, false, false},
    {Mode::save_load, "--save-load-smoke", "Save-load smoke report: ", false, kCountedKeys | kKeyInfo | kKeyError,
     VerdictRule::at_least_one, 0, true, true},
    {Mode::campaign, "--campaign-smoke", "Campaign smoke report: ", false, kCountedKeys | kKeyError,
     VerdictRule::all_true, 0, false, false},
    {Mode::defeat, "--defeat-smoke", "Defeat smoke report: ", false, kPlayedKeys, VerdictRule::all_true, 0, false,
     false},
    {Mode::menu, "--menu-smoke", "Menu smoke report: ", false, kPlayedKeys, VerdictRule::expected_count,
     check_names::kMenu.size(), true, true},
    {Mode::pause, "--pause-smoke", "Pause smoke report: ", false, kPlayedKeys, VerdictRule::expected_count,
     check_names::kPause.size(), true, true},
    {Mode::play, "--play-smoke", "", true, 0, VerdictRule::none, 0, true, true},
    {Mode::play_stop, "--play-stop-smoke", "PlayStopSmokeWriteFailed: ", true, 0, VerdictRule::none, 0, false, false},
    {Mode::benchmark, "--native-benchmark", "NativeBenchmarkWriteFailed: ", true, 0, VerdictRule::none, 0, true, false},
    {Mode::horizon, "--native-horizon", "", true, 0, VerdictRule::none, 0, true, false},
    {Mode::menu_trace, "--ux-menu-trace", "UX trace: ", false, kKeyCommit | kKeyError, VerdictRule::none, 0, false,
     false},
    {Mode::page, "--smoke-test", "", false, 0, VerdictRule::none, 0, false, true},
}};

}  // namespace

// Trusts the row order and never compares the row's own `mode`. Mode::save_load has the value 5
// and so must stay the sixth row; a row moved alone would hand one mode the facts of another with
// no compile error.
const ModeFacts& facts(Mode mode) { return kFacts[static_cast<std::size_t>(mode)]; }

// The whole text must match, case included: "--save-smoke" finds Mode::save, but "--save-smoke=1"
// finds nothing.
std::optional<Mode> mode_of_option(std::string_view option) {
  for (const ModeFacts& f : kFacts) {
    if (f.option == option) return f.mode;
  }
  return std::nullopt;
}

// A mode that gets no case here falls to the default without a compiler warning, and RunEnd then
// takes the default rules for it, which finish without a pause.
std::optional<WaitRules> wait_rules(Mode mode) {
  WaitRules rules;
  switch (mode) {
    case Mode::first_use:
    case Mode::save_manager:
      rules.timeout_text = "Timed out: ";
      rules.timeout_with_label = true;
      return rules;
    case Mode::player:
      rules.timeout_text = "Player condition timed out";
      rules.pauses_before_finishing = true;
      return rules;
    case Mode::menu:
      rules.timeout_text = "Menu condition timed out";
      rules.pauses_before_finishing = true;
      return rules;
    case Mode::pause:
      rules.timeout_text = "Pause condition timed out";
      rules.pauses_before_finishing = true;
      return rules;
    case Mode::save_load:
      rules.timeout_text = "Condition timed out";
      rules.pauses_before_finishing = true;
      return rules;
    case Mode::campaign:
      // Its screen waits do not look at the stop: one shows as a time-out.
      rules.stops_on_engine_stop = false;
      rules.timeout_text = "Campaign UI condition timed out";
      rules.pauses_before_finishing = true;
      return rules;
    case Mode::menu_trace:
      // Polls twice as often as the default, so the same number of tries covers half the time: 100
      // tries wait about 5 seconds in all instead of 10.
      rules.interval_ms = 50;
      // No colon at the end, unlike the default text, because no stop record follows it.
      rules.stop_text = "Native stop";
      rules.stop_with_record = false;
      rules.timeout_text = "Trace condition timed out";
      return rules;
    default:
      return std::nullopt;
  }
}

}  // namespace ostvar::self_checks
