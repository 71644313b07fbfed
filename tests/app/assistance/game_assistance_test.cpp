#include "Ostvar/assistance/game_assistance.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "../assistance/fake_memory.hpp"
#include "Ostvar/input/key_bindings_file.hpp"
#include "Ostvar/settings/engine_rules.hpp"
#include "bridge/live_session.hpp"
#include "common/expected.hpp"
#include "ovtool_support/input_script.hpp"
#include "script_queue.hpp"
#include "state/memory_map.hpp"
#include "support/temp_dir.hpp"
#include "tests/app/support/live_fixture.hpp"

namespace game_assistance_test {
namespace {

using live_fixture::Game;
using live_fixture::ImportedCd;
using ostvar::assistance::GameAssistance;
using ostvar::assistance::GameSnapshot;
using ostvar::game::LiveGame;
using ostvar::input::LiveInputEvent;
using ostvar::input::ModernCommand;
using ostvar::presentation::OrderQueueMarkers;

constexpr ModernCommand kLastAlert{ModernCommand::Kind::last_alert, 0};
constexpr ModernCommand kIdleWorker{ModernCommand::Kind::next_idle_worker, 0};
ModernCommand centre(int digit_key) { return {ModernCommand::Kind::center_group, digit_key}; }

// The window's side as the tests see it: every call the assistance made.
using WindowSide = live_fixture::TestHost;

// A game that takes input into a queue it empties each frame.
struct FakeSession final : ostvar::assistance::AssistedGame {
  bool is_allowed = true;
  std::uint64_t frame = 200;
  std::uint32_t pending = 0;
  std::vector<LiveInputEvent> taken;
  std::optional<GameSnapshot> seen;
  std::uint32_t rules_word = ostvar::settings::kOrderQueueRule;
  std::map<std::uint32_t, std::vector<std::uint16_t>> queues;
  std::set<std::uint32_t> refused_queues;  // units whose queue the session refuses to read
  int queue_questions = 0;
  bool unreadable = false;
  ostvar::assistance::testing::FakeMemory memory;

  bool allowed() override { return is_allowed; }
  bool deliver(const LiveInputEvent& e) override {
    taken.push_back(e);
    ++pending;
    return true;
  }
  std::uint32_t pending_input() override { return pending; }
  std::uint64_t frames() override { return frame; }
  std::optional<std::vector<std::uint8_t>> peek(const std::vector<std::uint32_t>& addresses,
                                                const std::vector<std::uint32_t>& lengths) override {
    if (unreadable) return std::nullopt;
    return memory.concatenated()(addresses, lengths);
  }
  std::optional<GameSnapshot> snapshot() override { return seen; }
  ostvar::session::Answer<std::uint32_t> order_queue(std::uint32_t unit, std::uint16_t* out,
                                                     std::uint32_t capacity) override {
    ++queue_questions;
    if (refused_queues.count(unit) != 0) return ov_common::fail(ostvar::session::Failure{1, "no queue"});
    const auto found = queues.find(unit);
    const std::uint32_t count = found == queues.end() ? 0 : static_cast<std::uint32_t>(found->second.size());
    for (std::uint32_t i = 0; out != nullptr && i < std::min(capacity, count); ++i) out[i] = found->second[i];
    return count;
  }
  std::uint32_t rules() override { return rules_word; }
  void play() {
    pending = 0;
    ++frame;
  }
};

// The session's own answers, input handed over as it is.
struct Reads : ostvar::assistance::SessionReads {
  using SessionReads::SessionReads;
  bool deliver(const LiveInputEvent& e) override { return session_.send(e); }
};

// The frame loop's two steps of the assistance, after every frame it
// advances, with what a test does first (each frame that ran).
struct Steps final : ostvar::game::FrameObserver {
  explicit Steps(GameAssistance& a) : assistance(a) {}
  void frame_done(const ostvar::session::Answer<>& advanced, const ostvar::session::Status& status) override {
    if (advanced && before) before(status);
    assistance.step_modern();
    assistance.step_order_queue_markers();
  }
  GameAssistance& assistance;
  std::function<void(const ostvar::session::Status&)> before;
};

// An idle worker (unit 3) while two units are selected: its job first
// right-clicks the map to drop the selection, then waits for the game.
GameSnapshot idle_worker_selected() {
  GameSnapshot s;
  s.view_x = 10;
  s.view_y = 20;
  s.units = {{3, 0, 5, 7, 11 + 256 * 22, true}};
  s.selected_units = 2;
  return s;
}

// The assistance over a fake session on the manual threads.
struct Assisted {
  Game g;
  FakeSession session;
  WindowSide& window = g.main;
  GameAssistance assistance{g.game->session(), g.main, session, nullptr};
};

class GameAssistanceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ImportedCd::shared().error, ""); }
};

// --- Modern commands ----------------------------------------------------------------------------

TEST_F(GameAssistanceTest, ACommandBecomesAJobSteppedAfterEveryFrameOfTheRunningGame) {
  Game g;
  // What the session took, with the frame it was taken at.
  std::vector<std::pair<std::uint64_t, LiveInputEvent>> taken;
  struct Taking final : Reads {
    Taking(Game& game, std::vector<std::pair<std::uint64_t, LiveInputEvent>>& into)
        : Reads(game.game->session()), g(game), taken(into) {}
    bool deliver(const LiveInputEvent& e) override {
      const bool ok = Reads::deliver(e);
      if (ok) taken.emplace_back(g.status().frames, e);
      return ok;
    }
    Game& g;
    std::vector<std::pair<std::uint64_t, LiveInputEvent>>& taken;
  } reads(g, taken);
  GameAssistance assistance(g.game->session(), g.main, reads, nullptr);
  Steps steps(assistance);
  g.game->set_frame_observer(&steps);
  g.command("live-reset");
  g.command("live-play");
  g.queue.run();
  for (int i = 0; i < 5; ++i) {
    g.clock.now = g.queue.next_due();
    g.queue.run();
  }
  ASSERT_EQ(g.status().frames, 5u);

  assistance.start(kLastAlert);
  g.settle();
  ASSERT_NE(assistance.job(), nullptr);
  ASSERT_EQ(taken.size(), 1u) << "X goes down at once";
  EXPECT_EQ(taken[0].second, LiveInputEvent::key(88, true));

  // A group's double tap while X is still held is dropped, not queued.
  assistance.start(centre(51));
  g.settle();
  ASSERT_NE(assistance.job(), nullptr);
  EXPECT_EQ(assistance.job()->delivered().front().step, ostvar::assistance::Step::key(88, true));
  EXPECT_EQ(taken.size(), 1u);

  // The next frame takes X: it is let go right after that frame.
  g.clock.now = g.queue.next_due();
  g.queue.run();
  ASSERT_EQ(g.status().frames, 6u);
  EXPECT_EQ(assistance.job(), nullptr);
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[1], std::make_pair(std::uint64_t{6}, LiveInputEvent::key(88, false)));
}

TEST_F(GameAssistanceTest, ATargetedCommandWhileThePlayIsPausedGivesThePointerBackAtOnce) {
  Game g;
  WindowSide& window = g.main;
  Reads reads(g.game->session());
  GameAssistance assistance(g.game->session(), g.main, reads, nullptr);
  g.command("live-reset");
  assistance.start(kIdleWorker);
  ASSERT_EQ(window.synthetic_until, (std::vector<double>{g.clock.now + 3}));
  g.settle();
  EXPECT_EQ(assistance.job(), nullptr);
  EXPECT_EQ(window.synthetic_until, (std::vector<double>{g.clock.now + 3, 0}));
  // The fixed commands never take the pointer.
  assistance.start(kLastAlert);
  g.settle();
  EXPECT_EQ(window.synthetic_until.size(), 2u);
}

TEST_F(GameAssistanceTest, ARefusedPressLeavesThePointerWithTheJobThatDrivesIt) {
  Assisted a;
  a.session.seen = idle_worker_selected();
  a.assistance.start(kIdleWorker);
  a.g.settle();
  ASSERT_NE(a.assistance.job(), nullptr);
  ASSERT_TRUE(a.assistance.job()->uses_mouse());
  ASSERT_EQ(a.session.taken.size(), 1u);  // the right-click that drops the selection
  // A second press while it plays: refused, and the pointer stays taken.
  a.assistance.start(kIdleWorker);
  a.g.settle();
  EXPECT_EQ(a.session.taken.size(), 1u);
  EXPECT_EQ(a.window.synthetic_until.size(), 2u);
  EXPECT_NE(a.window.synthetic_until.back(), 0);
  // A legacy screen opens while the loop runs: the job ends at the next step
  // and the pointer comes back.
  a.session.is_allowed = false;
  a.assistance.step_modern();
  EXPECT_EQ(a.assistance.job(), nullptr);
  a.g.settle();
  EXPECT_EQ(a.window.synthetic_until.back(), 0);
}

TEST_F(GameAssistanceTest, CommandsWithoutATargetOrSnapshotAreDroppedSilently) {
  struct Case {
    const char* what;
    std::optional<GameSnapshot> snapshot;
    ModernCommand command;
  };
  GameSnapshot no_worker = idle_worker_selected();
  no_worker.units.clear();
  const Case cases[] = {
      {"no snapshot", std::nullopt, kIdleWorker},
      {"no idle worker", no_worker, kIdleWorker},
      {"no main structure", idle_worker_selected(), {ModernCommand::Kind::main_structure, 0}},
  };
  for (const Case& c : cases) {
    Assisted a;
    a.session.seen = c.snapshot;
    a.assistance.start(c.command);
    a.g.settle();
    EXPECT_EQ(a.assistance.job(), nullptr) << c.what;
    EXPECT_TRUE(a.session.taken.empty()) << c.what;
    EXPECT_EQ(a.window.synthetic_until.back(), 0) << c.what;
  }
}

TEST_F(GameAssistanceTest, AJobWaitsForTheGameAndIsNotResumedOnceDropped) {
  Assisted a;
  a.assistance.start(centre(52));
  a.g.settle();
  ASSERT_NE(a.assistance.job(), nullptr);
  EXPECT_EQ(a.session.taken.size(), 3u);  // Shift down, 4 down and up
  a.assistance.step_modern();             // nothing taken yet
  EXPECT_EQ(a.session.taken.size(), 3u);
  a.session.play();
  a.assistance.step_modern();
  EXPECT_EQ(a.assistance.job(), nullptr);
  EXPECT_EQ(a.session.taken.back(), LiveInputEvent::key(16, false));
  a.assistance.step_modern();
  EXPECT_EQ(a.session.taken.size(), 4u);
  EXPECT_TRUE(a.window.synthetic_until.empty());
}

TEST_F(GameAssistanceTest, KeysOfADroppedJobAreLetGoOnceInputReachesTheGameAgain) {
  Assisted a;
  a.assistance.start(centre(53));
  a.g.settle();
  ASSERT_EQ(a.assistance.job()->held(), (std::set<int>{16}));
  // A legacy screen opens: the job is dropped with Shift still down.
  a.session.is_allowed = false;
  a.assistance.step_modern();
  EXPECT_EQ(a.assistance.job(), nullptr);
  a.assistance.step_modern();
  EXPECT_EQ(a.session.taken.size(), 3u) << "nothing reaches a game that takes no modern input";
  // Back in play: Shift goes up at the loop's next step, once.
  a.session.is_allowed = true;
  a.assistance.step_modern();
  EXPECT_EQ(a.session.taken.back(), LiveInputEvent::key(16, false));
  a.assistance.step_modern();
  EXPECT_EQ(a.session.taken.size(), 4u);
}

// --- Order-queue markers -----------------------------------------------------------------------

// A mission whose player selected unit 100 (the view at 10, 20).
void select_unit_100(ostvar::assistance::testing::FakeMemory& m) {
  m.u8(ov_core::memory_map::kGameMode, 18);
  m.u16(ov_core::memory_map::kOriginX, 10);
  m.u16(ov_core::memory_map::kOriginY, 20);
  m.u16(ov_core::memory_map::kViewWidth, 25);
  m.u16(ov_core::memory_map::kViewHeight, 17);
  m.u16(ov_core::memory_map::kSelectionLists, 1);
  m.u16(ov_core::memory_map::kSelectionLists + 2, 100);
}

TEST_F(GameAssistanceTest, MarkersAreReadEveryFourthStepAndHandedOverOnlyWhenTheyChange) {
  Assisted a;
  select_unit_100(a.session.memory);
  // Nothing queued: the empty markers equal the shown ones, nothing is drawn.
  for (int i = 0; i < 8; ++i) a.assistance.step_order_queue_markers();
  a.g.settle();
  EXPECT_TRUE(a.window.markers.empty());
  EXPECT_EQ(a.session.queue_questions, 2 * 800) << "two scans of every unit";

  // The first queued order shows within four steps.
  a.session.queues[100] = {12 + 256 * 21, 5 + 256 * 20};
  a.session.queue_questions = 0;
  for (int i = 0; i < 3; ++i) a.assistance.step_order_queue_markers();
  EXPECT_EQ(a.session.queue_questions, 0);
  a.assistance.step_order_queue_markers();
  a.g.settle();
  ASSERT_EQ(a.window.markers.size(), 1u);
  EXPECT_EQ(a.window.markers[0].paths,
            (std::vector<std::vector<ostvar::presentation::MarkerPoint>>{{{80, 48}, {-144, 16}}}));
  EXPECT_EQ(a.assistance.shown_markers(), a.window.markers[0]);
  EXPECT_EQ(a.session.queue_questions, 101 + 1) << "the scan stops at the first unit with queued cells";

  // The same markers again: no work for the main thread.
  for (int i = 0; i < 4; ++i) a.assistance.step_order_queue_markers();
  EXPECT_EQ(a.g.main.pending(), 0u);

  // The rule switched off clears them once.
  a.session.rules_word = ostvar::settings::kModernPathRule;
  for (int i = 0; i < 8; ++i) a.assistance.step_order_queue_markers();
  a.g.settle();
  ASSERT_EQ(a.window.markers.size(), 2u);
  EXPECT_TRUE(a.window.markers[1].empty());
}

TEST_F(GameAssistanceTest, ThePlayersQueuedOrdersShowOnTheirFrameOfFourAndGoWhenDropped) {
  // Walkers selected, sent, then given two queued destinations with Shift
  // held, then one picked out and moved and the selection dropped.
  std::ifstream file(std::string(OV_SOURCE_DIR) + "/scripts/input/select-move-queue.txt");
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto script = ovtool::parse_input_script(text);
  ASSERT_TRUE(script.has_value());

  ostvar::settings::MemorySettingsStore store;  // modern hotkeys on: the order-queue rule
  LiveGame::Setup setup = Game::defaults();
  setup.selection = {"MONDE04.ETA", 1};
  setup.settings = &store;
  Game g(std::move(setup));
  WindowSide& window = g.main;
  Reads reads(g.game->session());
  GameAssistance assistance(g.game->session(), g.main, reads, &store);
  Steps steps(assistance);
  // Each frame's events are handed over before its advance.
  steps.before = [&](const ostvar::session::Status& st) {
    script_queue::hand_to_queue(g.game->session().bridge(), *script, static_cast<std::uint32_t>(st.frames + 1));
  };
  g.game->set_frame_observer(&steps);
  g.command("live-reset");
  ASSERT_EQ(ov_bridge::live_rules(g.game->session().bridge()), ostvar::settings::kOrderQueueRule);
  g.command("live-play");
  g.queue.run();
  std::vector<std::pair<std::uint64_t, OrderQueueMarkers>> shown;
  std::uint64_t first_queued = 0;
  while (g.status().frames < 48 && g.game->session().running()) {
    g.clock.now = g.queue.next_due();
    g.queue.run();
    const std::uint64_t frame = g.status().frames;
    if (first_queued == 0 && assistance.any_order_queued()) first_queued = frame;
    const std::size_t before = window.markers.size();
    g.main.run();
    for (std::size_t i = before; i < window.markers.size(); ++i) shown.emplace_back(frame, window.markers[i]);
  }
  ASSERT_TRUE(g.game->session().running());
  ASSERT_NE(first_queued, 0u) << "the script queues orders";
  ASSERT_GE(shown.size(), 2u);
  // The first queued order shows within four frames, with its path.
  EXPECT_LE(shown.front().first, first_queued + 3);
  EXPECT_FALSE(shown.front().second.empty());
  std::size_t longest = 0;
  for (const auto& [frame, markers] : shown) {
    // Every fourth step of the loop, whose first step was the load (frame 0).
    EXPECT_EQ((frame + 1) % 4, 0u) << frame;
    for (const auto& path : markers.paths) longest = std::max(longest, path.size());
  }
  EXPECT_GE(longest, 2u) << "two destinations queued after the first";
  // Selection dropped: the markers are cleared once and stay so.
  EXPECT_TRUE(shown.back().second.empty());
  EXPECT_TRUE(assistance.shown_markers().empty());
}

TEST_F(GameAssistanceTest, MarkersClearWhenModernInputIsNotAllowedOrThePeekIsRefused) {
  for (const bool refuse_peek : {false, true}) {
    Assisted a;
    select_unit_100(a.session.memory);
    a.session.queues[100] = {12 + 256 * 21};
    for (int i = 0; i < 4; ++i) a.assistance.step_order_queue_markers();
    a.g.settle();
    ASSERT_EQ(a.window.markers.size(), 1u);
    if (refuse_peek) {
      a.session.unreadable = true;
    } else {
      a.session.is_allowed = false;
    }
    for (int i = 0; i < 4; ++i) a.assistance.step_order_queue_markers();
    a.g.settle();
    ASSERT_EQ(a.window.markers.size(), 2u) << refuse_peek;
    EXPECT_TRUE(a.window.markers[1].empty()) << refuse_peek;
  }
}

TEST_F(GameAssistanceTest, AUnitsQueueIsReadUpToEightCellsAndNeverOutsideTheUnitTable) {
  Assisted a;
  a.session.queues[5] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  a.session.queues[799] = {42};
  EXPECT_EQ(a.assistance.order_queue(5), (std::vector<std::uint16_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(a.assistance.order_queue(799), (std::vector<std::uint16_t>{42}));
  a.session.queue_questions = 0;
  EXPECT_TRUE(a.assistance.order_queue(800).empty());
  EXPECT_EQ(a.session.queue_questions, 0);
  EXPECT_TRUE(a.assistance.any_order_queued());
  // A queue the session refuses to read has no cells and counts as none.
  a.session.refused_queues = {5, 799};
  EXPECT_TRUE(a.assistance.order_queue(5).empty());
  EXPECT_FALSE(a.assistance.any_order_queued());
  a.session.refused_queues.clear();
  a.session.queues.clear();
  EXPECT_FALSE(a.assistance.any_order_queued());
}

// --- The switches and the rules word -----------------------------------------------------------

TEST_F(GameAssistanceTest, SwitchesAreStoredAndTheirRulesWordReachesTheRunningSession) {
  ostvar::settings::MemorySettingsStore store;
  Game g;
  WindowSide& window = g.main;
  Reads reads(g.game->session());
  GameAssistance assistance(g.game->session(), g.main, reads, &store);
  // The world's rules may change before its first frame.
  g.command("live-reset");
  ov_bridge::LiveSession* session = g.game->session().bridge();

  assistance.set_modern_paths(true);
  EXPECT_EQ(ov_bridge::live_default_rules_word(), 3u) << "sessions made later start with it";
  g.settle();
  EXPECT_EQ(ov_bridge::live_rules(session), 3u);
  EXPECT_TRUE(ostvar::settings::modern_paths_enabled(store));

  assistance.set_modern_hotkeys(false);
  EXPECT_FALSE(ostvar::settings::modern_hotkeys_enabled(store));
  EXPECT_EQ(window.input_releases, 1);
  EXPECT_EQ(window.routing, (std::vector<bool>{false}));
  g.settle();
  EXPECT_EQ(ov_bridge::live_rules(session), 1u);

  assistance.set_modern_paths(false);
  assistance.set_modern_hotkeys(true);
  g.settle();
  EXPECT_EQ(ov_bridge::live_rules(session), 2u);
  EXPECT_EQ(window.routing, (std::vector<bool>{false, true}));

  // Once the world has played a frame it keeps its rules; the refusal is no
  // failure of the game.
  g.command("live-play");
  g.queue.run();
  g.clock.now = g.queue.next_due();
  g.queue.run();
  ASSERT_GT(g.status().frames, 0u);
  assistance.set_modern_paths(true);
  g.settle();
  EXPECT_EQ(ov_bridge::live_rules(session), 2u);
  EXPECT_EQ(ov_bridge::live_default_rules_word(), 3u);
  EXPECT_TRUE(g.game->session().running());
  ov_bridge::live_default_rules(0);
}

TEST_F(GameAssistanceTest, InValidationModeTheRulesWordIsZeroWhateverIsStored) {
  ostvar::settings::MemorySettingsStore store;
  LiveGame::Setup setup = Game::defaults();
  setup.validation = true;
  Game g(std::move(setup));
  Reads reads(g.game->session());
  GameAssistance assistance(g.game->session(), g.main, reads, &store);
  ov_bridge::live_default_rules(3);
  assistance.set_modern_paths(true);
  EXPECT_TRUE(ostvar::settings::modern_paths_enabled(store));
  EXPECT_EQ(assistance.engine_rules(), 0u);
  EXPECT_EQ(ov_bridge::live_default_rules_word(), 0u);
  g.settle();
}

TEST_F(GameAssistanceTest, WorkLeftOnTheQueueFindsTheAssistanceGone) {
  Game g;
  WindowSide& window = g.main;
  Reads reads(g.game->session());
  auto assistance = std::make_unique<GameAssistance>(g.game->session(), g.main, reads, nullptr);
  assistance->start(kIdleWorker);
  assistance.reset();
  g.settle();
  EXPECT_EQ(window.synthetic_until.size(), 1u);
}

// --- The shortcuts file ----------------------------------------------------------------------------

TEST_F(GameAssistanceTest, TheBindingsFileIsLoadedIntoTheRouterOrItsErrorShown) {
  namespace hk = ostvar::input;
  ov_test::TempDir dir;
  const std::string path = hk::bindings_file_path(dir.path().string());
  hk::HotkeyRouter router(
      hk::KeyBindings(), [] { return 0.0; }, [](const hk::KeyEvent&) {});

  // No file: nothing to show, the defaults stay.
  EXPECT_EQ(ostvar::assistance::load_key_bindings(router, path), std::nullopt);
  EXPECT_EQ(router.bindings(), hk::KeyBindings());

  // A sound file with one action moved to another key is taken.
  hk::Table moved = hk::KeyBindings::default_table();
  moved[hk::Action::enter] = {};
  ASSERT_TRUE(hk::save_bindings(moved, path));
  EXPECT_EQ(ostvar::assistance::load_key_bindings(router, path), std::nullopt);
  EXPECT_EQ(router.bindings().table(), moved);

  // A conflicting pair: the conflict's text, and the table in force stays.
  hk::Table conflicting = hk::KeyBindings::default_table();
  conflicting[hk::Action::enter] = conflicting.begin()->first == hk::Action::enter
                                       ? std::next(conflicting.begin())->second
                                       : conflicting.begin()->second;
  ASSERT_TRUE(hk::save_bindings(conflicting, path));
  const auto shown = ostvar::assistance::load_key_bindings(router, path);
  ASSERT_TRUE(shown);
  EXPECT_NE(shown->find("atalhos.json"), std::string::npos) << *shown;
  EXPECT_EQ(router.bindings().table(), moved);

  // A damaged file.
  std::ofstream(path, std::ios::trunc) << "{ not json";
  EXPECT_TRUE(ostvar::assistance::load_key_bindings(router, path));
  EXPECT_EQ(router.bindings().table(), moved);
}

TEST_F(GameAssistanceTest, AnEditorThatOutlivesItsWindowCannotInstall) {
  namespace hk = ostvar::input;
  hk::HotkeyRouter router(
      hk::KeyBindings(), [] { return 0.0; }, [](const hk::KeyEvent&) {});
  auto window = std::make_shared<int>(0);
  const auto prepare = ostvar::assistance::editor_installation(window, &router);
  hk::Table moved = hk::KeyBindings::default_table();
  moved[hk::Action::enter] = {};
  hk::KeyBindings table;
  ASSERT_TRUE(table.replace(moved));
  auto installer = prepare(table);
  ASSERT_TRUE(installer);
  (*installer)();
  EXPECT_EQ(router.bindings(), table);
  window.reset();
  const auto refused = prepare(hk::KeyBindings());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, hk::BindingError::Kind::write_failed);
  EXPECT_EQ(router.bindings(), table);
}

TEST_F(GameAssistanceTest, AGroupOutsideTheDigitsOneToNineIsNoCommandAndPlaysNothing) {
  for (int key = 49; key <= 57; ++key) EXPECT_TRUE(ostvar::assistance::is_command(centre(key))) << key;
  for (const auto kind : {ModernCommand::Kind::last_alert, ModernCommand::Kind::next_idle_worker,
                          ModernCommand::Kind::next_idle_military, ModernCommand::Kind::main_structure}) {
    EXPECT_TRUE(ostvar::assistance::is_command({kind, 0}));
  }
  for (const int key : {0, 48, 58}) {
    EXPECT_FALSE(ostvar::assistance::is_command(centre(key))) << key;
    Assisted a;
    a.assistance.start(centre(key));
    a.g.settle();
    EXPECT_EQ(a.assistance.job(), nullptr) << key;
    EXPECT_TRUE(a.session.taken.empty()) << key;
  }
}

}  // namespace
}  // namespace game_assistance_test
