// The live window's settings under a virtual display: the speed pop-up, the
// "Jogar"/"Validar" switch, scaling and smoothing, what is kept in the user
// settings (nothing in a diagnostic run), losing and regaining the active
// window, full screen and a change of screen.
#include <QComboBox>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Ostvar/settings/user_settings.hpp"
#include "Ostvar/windows/desktop_settings.hpp"
#include "Ostvar/windows/live_window.hpp"
#include "tests/app/support/live_fixture.hpp"
#include "tests/app/windows/window/window_shots.hpp"
#include "tests/app/windows/window/window_waits.hpp"

namespace live_window_settings_test {
namespace {

using live_fixture::ImportedCd;
using ostvar::settings::Difficulty;
using ostvar::settings::GameSpeed;
using ostvar::settings::MemorySettingsStore;
using ostvar::windows::LiveWindow;
using ostvar::windows::LiveWindowOptions;
using window_waits::command;
using window_waits::run_until;
using window_waits::Snapshot;
namespace vp = ov_media::viewport;

// The directory is a function-local static: it is made on the first call, shared by the windows of
// this file and kept until the program ends, so it outlives each window that was given a path
// inside it.
const ov_test::TempDir& save_folders() {
  static const ov_test::TempDir dir;
  return dir;
}

// The store goes in as a plain pointer, so a test declares its store before the window: locals are
// destroyed in reverse order, and the window must go first. Without a store the pointer stays
// null, which suits the tests that do not look at kept settings.
LiveWindowOptions options(bool player, ostvar::settings::SettingsStore* store = nullptr, bool diagnostic = false) {
  LiveWindowOptions o;
  o.setup = live_fixture::setup_for(ImportedCd::shared().installed);
  o.setup.save_folder = (save_folders().path() / "Partidas").string();
  o.setup.player_edition = player;
  o.setup.settings = store;
  o.setup.diagnostic = diagnostic;
  return o;
}

std::string status_text(LiveWindow& w) { return w.status_label()->text().toStdString(); }

// Searching backwards from position 0 can match at the very start and nowhere else, so this is a
// prefix test. Callers use it to leave out the rest of the line, whose later parts vary.
bool status_starts_with(LiveWindow& w, const std::string& start) { return status_text(w).rfind(start, 0) == 0; }

// A failed ASSERT returns from this helper alone and the calling test goes on. That is why callers
// check the focus or the input state themselves afterwards.
void make_active(QWidget& window) {
  // No window manager runs on the virtual display: the window asks for the focus itself.
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

// The press and release land on the middle of the tab's rectangle, so the bar's own hit testing
// picks the tab, as it does for a person's click.
void click_tab(QTabBar* bar, int index) {
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
}

TEST(LiveWindowSettings, TheSpeedPopUpRepacesTheGameAndShowsTheSpeedAndWithoutASelectionChangesNothing) {
  MemorySettingsStore store;
  LiveWindow window(options(false, &store));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(command(window, "live-reset")["live_stop"].is_null());
  QComboBox* rate = window.rate_control();
  ASSERT_TRUE(rate->isEnabled());
  ASSERT_EQ(rate->currentIndex(), 1);

  rate->setCurrentIndex(2);
  // Setting the index from code does not emit activated, which Qt keeps for a choice by the user.
  // The test therefore emits it by hand after moving the index.
  rate->activated(2);  // the player's choice
  EXPECT_EQ(window.speed(), GameSpeed::double_speed);
  // Normal speed is 30 frames a second, so 2x gives 60. The same figure must show up in the
  // window, in the status line and in the session's metrics.
  EXPECT_EQ(window.game_fps(), 60.0);
  EXPECT_EQ(ostvar::settings::load_game_speed(store), GameSpeed::double_speed);
  ASSERT_TRUE(run_until([&] { return status_starts_with(window, "Jogar · 2x (60 q/s) · Quadro 0 · pausado"); }))
      << status_text(window);
  EXPECT_EQ(command(window, "live-status")["native_metrics"]["gameFPS"], 60.0);

  // No item selected: nothing changes.
  rate->setCurrentIndex(-1);
  // Called directly, because a pop-up without a selection has no choice to announce. Index -1
  // names no speed, so the 2x set above has to survive.
  window.change_rate();
  EXPECT_EQ(window.speed(), GameSpeed::double_speed);
  EXPECT_EQ(command(window, "live-status")["native_metrics"]["gameFPS"], 60.0);

  // A menu's speed selects the pop-up's item.
  window.set_speed(GameSpeed::half);
  // The items run 0,5x, 1x, 2x, 4x, so half speed is item 0 and its rate is 30 / 2 = 15 frames a
  // second.
  EXPECT_EQ(rate->currentIndex(), 0);
  ASSERT_TRUE(run_until([&] { return status_starts_with(window, "Jogar · 0,5x (15 q/s)"); })) << status_text(window);
}

// A settings file the store could not use is named in the status line for
// as long as the window runs.
TEST(LiveWindowSettings, ASettingsFileThatCannotBeUsedIsNamedInTheStatusLine) {
  const ov_test::TempDir dir;
  ostvar::windows::DesktopSettingsStore store(QString::fromStdString(dir.fifo("Ostvar.conf")));
  // This has to hold before the status line is searched: with an empty problem the text looked for
  // would shrink to the bare separator, which an ordinary status line contains too.
  ASSERT_FALSE(store.problem().empty());
  LiveWindow window(options(false, &store));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(command(window, "live-reset")["live_stop"].is_null());
  ASSERT_TRUE(run_until([&] { return status_text(window).find(" · " + store.problem()) != std::string::npos; }))
      << status_text(window);
}

TEST(LiveWindowSettings, ValidarDisablesTheSpeedAndStartsAValidationSessionAndJogarANewPlaySession) {
  LiveWindow window(options(false));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(command(window, "live-reset")["live_stop"].is_null());
  command(window, "live-play");
  // Wait until the line says the game is running, so that the switch to "Validar" below interrupts
  // a live game and the later check for a stopped one means something.
  ASSERT_TRUE(run_until([&] { return status_text(window).find(" · executando") != std::string::npos; }));

  click_tab(window.mode_control(), 1);
  EXPECT_EQ(window.mode_control()->currentIndex(), 1);
  EXPECT_FALSE(window.rate_control()->isEnabled());
  EXPECT_TRUE(window.validation());
  ASSERT_TRUE(run_until([&] { return status_starts_with(window, "Validar · Quadro 0 · "); })) << status_text(window);
  Snapshot s = command(window, "live-status");
  EXPECT_EQ(s["execution_mode"], "test");
  EXPECT_FALSE(s["native_running"].get<bool>());
  // The imported CD carries no validation proofs: the new session stops at
  // once, and its report names the mode.
  EXPECT_EQ(window.stop_report().rfind("MONDE01.ETA · quadro 1 · Validar\n", 0), 0u) << window.stop_report();
  window_shots::take(window, "live_window_validation_mode");

  click_tab(window.mode_control(), 0);
  EXPECT_TRUE(window.rate_control()->isEnabled());
  EXPECT_FALSE(window.validation());
  ASSERT_TRUE(run_until([&] { return status_starts_with(window, "Jogar · 1x (30 q/s) · Quadro 0 · pausado"); }))
      << status_text(window);
  // The status is read again after the switch back, since the earlier snapshot describes the
  // validation session. A null stop here shows that the stop of that session was not carried into
  // the new one.
  s = command(window, "live-status");
  EXPECT_EQ(s["execution_mode"], "play");
  EXPECT_TRUE(s["live_stop"].is_null()) << s["live_stop"].dump();
  EXPECT_TRUE(window.stop_panel()->isHidden());
}

TEST(LiveWindowSettings, WholeNumberScalingPlacesThePictureAndFallsBackInASmallWindowWhileTheModeStays) {
  MemorySettingsStore store;
  LiveWindow window(options(true, &store));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.scale_mode(), vp::Mode::continuous_fit);
  EXPECT_EQ(window.view().geometry(), QRect(0, 0, 960, 720));

  window.set_scale_mode(vp::Mode::integer_fit);
  // At a whole factor of 1 the 800 x 600 picture is centred in the 960 x 720 content: (960 - 800)
  // / 2 = 80 points at each side and (720 - 600) / 2 = 60 above and below.
  EXPECT_EQ(window.view().geometry(), QRect(80, 60, 800, 600));
  // The first field is whole-number scaling and the second is smoothing, so this change must set
  // one and leave the other alone.
  EXPECT_EQ(ostvar::settings::load_display_options(store), (ostvar::settings::DisplayOptions{true, false}));

  window.resize(700, 550);
  // The new size may reach the content only after events have been processed, so the view is not
  // measured before the content is 700 wide. That is less than the picture's 800, so not even a
  // factor of 1 fits.
  ASSERT_TRUE(run_until([&] { return window.content().width() == 700; }));
  EXPECT_EQ(window.scale_mode(), vp::Mode::integer_fit);
  EXPECT_LT(window.view().width(), 800) << "smaller than the picture: free scaling";

  window.set_scale_mode(vp::Mode::continuous_fit);
  EXPECT_EQ(ostvar::settings::load_display_options(store), (ostvar::settings::DisplayOptions{false, false}));
}

TEST(LiveWindowSettings, SmoothingWhilePausedDrawsThePictureOnceAgainAndReachesThePresenter) {
  MemorySettingsStore store;
  LiveWindow window(options(true, &store));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(command(window, "live-reset")["live_stop"].is_null());
  command(window, "live-step");
  // The count after one step is the baseline. The game is paused from here on, so a further
  // presentation can be put down to the change of filter.
  const std::size_t drawn = window.presented_times(-1e300).size();
  ASSERT_GT(drawn, 0u);

  window.set_smooth_filter(true);
  EXPECT_TRUE(window.smooth_filter());
  EXPECT_TRUE(window.view().play_presenter().smooth_filter());
  EXPECT_EQ(ostvar::settings::load_display_options(store), (ostvar::settings::DisplayOptions{false, true}));
  ASSERT_TRUE(run_until([&] { return window.presented_times(-1e300).size() == drawn + 1; }));
  command(window, "live-status");  // the live queue has nothing more for the main thread
  // Runs the main thread's pending events once. Together with the round trip above, this gives a
  // surplus second drawing the chance to appear before the count is checked again.
  QTest::qWait(0);
  EXPECT_EQ(window.presented_times(-1e300).size(), drawn + 1) << "drawn once";
  window_shots::take(window, "live_window_smoothed");
}

TEST(LiveWindowSettings, StoredDisplayAndSpeedApplyAtCreationAndADiagnosticRunNeitherReadsNorKeepsAny) {
  for (const bool diagnostic : {false, true}) {
    MemorySettingsStore store;
    ostvar::settings::store_display_options(store, {true, true});
    ostvar::settings::store_game_speed(store, GameSpeed::quadruple);
    // Taken after both stored values are in, so the comparison at the end covers them as well as
    // any key that a diagnostic run might add.
    const auto before = store.values();
    LiveWindow window(options(false, &store, diagnostic));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.scale_mode(), diagnostic ? vp::Mode::continuous_fit : vp::Mode::integer_fit) << diagnostic;
    EXPECT_EQ(window.smooth_filter(), !diagnostic) << diagnostic;
    EXPECT_EQ(window.speed(), diagnostic ? GameSpeed::normal : GameSpeed::quadruple) << diagnostic;
    // Item 3 is 4x, the stored speed; item 1 is 1x, the speed a diagnostic run starts with because
    // it ignores the store.
    EXPECT_EQ(window.rate_control()->currentIndex(), diagnostic ? 1 : 3) << diagnostic;
    EXPECT_EQ(window.audio_settings(), ostvar::settings::AudioSettings{}) << diagnostic;

    ostvar::settings::AudioSettings quiet;
    // A quarter is exact in binary floating point, so the loaded settings can be compared for
    // equality without a tolerance.
    quiet.effects_volume = 0.25f;
    quiet.music_muted = true;
    window.set_speed(GameSpeed::half);
    window.set_difficulty(Difficulty::hard);
    window.set_scale_mode(vp::Mode::continuous_fit);
    window.set_smooth_filter(false);
    window.set_audio(quiet);
    // Every change applies to the window.
    EXPECT_EQ(window.speed(), GameSpeed::half);
    EXPECT_EQ(window.difficulty(), Difficulty::hard);
    EXPECT_EQ(window.scale_mode(), vp::Mode::continuous_fit);
    EXPECT_FALSE(window.smooth_filter());
    EXPECT_EQ(window.audio_settings(), quiet);
    if (diagnostic) {
      // The whole content of the store is compared, not just the speed and display options, so a
      // difficulty or audio value written by mistake would be noticed too.
      EXPECT_EQ(store.values(), before) << "nothing kept in a diagnostic run";
    } else {
      EXPECT_EQ(ostvar::settings::load_game_speed(store), GameSpeed::half);
      EXPECT_EQ(ostvar::settings::load_difficulty(store), Difficulty::hard);
      EXPECT_EQ(ostvar::settings::load_display_options(store), (ostvar::settings::DisplayOptions{false, false}));
      EXPECT_EQ(ostvar::settings::load_audio_settings(store), quiet);
    }
  }
}

TEST(LiveWindowSettings, ADifficultyMidStageShowsAtOnceAndTheNextSessionTakesIt) {
  LiveWindow window(options(false));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(command(window, "live-reset")["live_stop"].is_null());
  command(window, "live-play");
  window.set_difficulty(Difficulty::easy);
  EXPECT_EQ(window.difficulty(), Difficulty::easy);
  // Difficulty 0 is easy. The selection changes at once although the running stage goes on; the
  // reset below then builds its session from it, and the scenario text reads "Fácil".
  EXPECT_EQ(window.game().selection().difficulty, 0u);
  const Snapshot playing = command(window, "live-status");
  EXPECT_TRUE(playing["native_running"].get<bool>()) << "the stage goes on";
  EXPECT_TRUE(playing["live_stop"].is_null());
  const Snapshot next = command(window, "live-reset");
  EXPECT_EQ(next["scenario"], "MONDE01.ETA · Fácil · ordens ao vivo");
  EXPECT_EQ(window.difficulty(), Difficulty::easy);
}

TEST(LiveWindowSettings, LosingTheActiveWindowReleasesTheButtonAndKeysAndLeavesTheScrollingEdge) {
  LiveWindow window(options(true));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // A widget has the keyboard focus only while its window is the active one, so the focus check
  // below depends on this.
  make_active(window);
  ASSERT_TRUE(command(window, "live-reset")["live_stop"].is_null());
  command(window, "live-play");
  ASSERT_TRUE(window.view().hasFocus());

  auto& view = window.view();
  // The pointer on the left edge, the left button held, Return held.
  ASSERT_TRUE(window.benchmark_pointer(0, 300));
  QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(0, view.height() / 2));
  QTest::keyPress(&view, Qt::Key_Return);
  ASSERT_TRUE(view.input().left_held());
  // Return is held under code 13, the legacy key number, not under Qt's own key value.
  ASSERT_EQ(view.input().held_keys(), (std::vector<int>{13}));
  ASSERT_EQ(view.input().last_pixel().x, 0);

  // A second top-level window takes the activation away, which is the event under test. It has to
  // stay alive until the first window is made active again.
  QWidget other;
  other.setGeometry(0, 0, 100, 100);
  other.show();
  make_active(other);
  EXPECT_FALSE(view.input().left_held());
  EXPECT_TRUE(view.input().held_keys().empty());
  EXPECT_EQ(view.input().last_pixel().x, 2) << "off the scrolling edge";

  // Active again: the game view takes the keys.
  make_active(window);
  EXPECT_TRUE(view.hasFocus());
  QTest::keyPress(&view, Qt::Key_Return);
  // The list must hold 13 exactly once: the press before the loss was dropped, and this one counts
  // as new.
  EXPECT_EQ(view.input().held_keys(), (std::vector<int>{13}));
  QTest::keyRelease(&view, Qt::Key_Return);
}

TEST(LiveWindowSettings, FullScreenIsImmersiveAndLeavingItGivesTheGameViewTheKeysAgain) {
  LiveWindow window(options(false));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  make_active(window);
  ASSERT_TRUE(command(window, "live-reset")["live_stop"].is_null());
  command(window, "live-step");
  ASSERT_FALSE(window.content().immersive());

  window.toggle_full_screen();
  // Both conditions are awaited together, because the window's state and the content's layout need
  // not change at the same moment.
  ASSERT_TRUE(run_until([&] { return window.isFullScreen() && window.content().immersive(); }));
  // No window manager runs on the virtual display to make the window as
  // large as the screen: the picture is placed by the immersive rules in
  // the window's own size.
  EXPECT_TRUE(window.content().controls_hidden());
  window_shots::take(window, "live_window_full_screen");

  // The focus is taken away first, so that the check after leaving full screen passes only if the
  // window gives it back.
  window.view().clearFocus();
  window.toggle_full_screen();
  ASSERT_TRUE(run_until([&] { return !window.isFullScreen() && !window.content().immersive(); }));
  EXPECT_TRUE(window.view().hasFocus());
  EXPECT_FALSE(window.content().controls_hidden());
}

TEST(LiveWindowSettings, AChangeOfScreenLaysThePictureOutAgain) {
  LiveWindow window(options(true));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QRect placed = window.view().geometry();
  // A deliberately wrong place, so that finding the old rectangle again proves a new layout took
  // place.
  window.view().setGeometry(0, 0, 10, 10);
  ASSERT_NE(window.windowHandle(), nullptr);
  // The signal is emitted by hand with the same screen, so no second display is needed. The
  // geometry is checked straight afterwards without a wait, so the layout must be done within the
  // signal call.
  window.windowHandle()->screenChanged(window.windowHandle()->screen());
  EXPECT_EQ(window.view().geometry(), placed);
}

}  // namespace
}  // namespace live_window_settings_test
