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
#include "input_script.hpp"
#include "live_input.hpp"
#include "support/temp_dir.hpp"
#include "tests/app/support/live_fixture.hpp"

namespace assistance_in_window_test {
namespace {

using live_fixture::Game;
using live_fixture::ImportedCd;
using ostvar::assistance::GameSnapshot;
using ostvar::assistance::ModernJob;
using ostvar::input::LiveInputEvent;
using ostvar::presentation::OrderQueueMarkers;
using ostvar::hotkeys::ModernCommand;
using ostvar::live::AssistanceInWindow;
using ostvar::live::AssistedSession;
using ostvar::live::LiveGame;

constexpr ModernCommand kLastAlert{ModernCommand::Kind::last_alert, 0};
constexpr ModernCommand kIdleWorker{ModernCommand::Kind::next_idle_worker, 0};
ModernCommand centre(int digit_key) { return {ModernCommand::Kind::center_group, digit_key}; }

// The window's side as the tests see it: every call of its hooks.
struct WindowSide {
  std::vector<double> synthetic_until;
  std::vector<OrderQueueMarkers> markers;
  int released = 0;
  std::vector<bool> routing;

  void wire(AssistanceInWindow& a) {
    auto& h = a.hooks();
    h.set_synthetic_until = [this](double until) { synthetic_until.push_back(until); };
    h.show_markers = [this](const OrderQueueMarkers& m) { markers.push_back(m); };
    h.release_held_input = [this] { ++released; };
    h.set_modern_routing = [this](bool on) { routing.push_back(on); };
  }
};

// A game that takes input into a queue it empties each frame.
struct FakeSession {
  bool allowed = true;
  std::uint64_t frame = 200;
  std::uint32_t pending = 0;
  std::vector<LiveInputEvent> taken;
  std::optional<GameSnapshot> snapshot;
  std::uint32_t rules = ostvar::settings::kOrderQueueRule;
  std::map<std::uint32_t, std::vector<std::uint16_t>> queues;
  int queue_questions = 0;
  ostvar::assistance::testing::FakeMemory memory;

  AssistedSession reads() {
    AssistedSession s;
    s.allowed = [this] { return allowed; };
    s.deliver = [this](const LiveInputEvent& e) {
      taken.push_back(e);
      ++pending;
      return true;
    };
    s.pending_input = [this] { return pending; };
    s.frames = [this] { return frame; };
    s.peek = memory.concatenated();
    s.snapshot = [this] { return snapshot; };
    s.order_queue = [this](std::uint32_t unit, std::uint16_t* out, std::uint32_t capacity, std::uint32_t* count) {
      ++queue_questions;
      const auto found = queues.find(unit);
      *count = found == queues.end() ? 0 : static_cast<std::uint32_t>(found->second.size());
      for (std::uint32_t i = 0; out != nullptr && i < std::min(capacity, *count); ++i) out[i] = found->second[i];
      return 0;
    };
    s.rules = [this] { return rules; };
    return s;
  }
  void play() {
    pending = 0;
    ++frame;
  }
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
  WindowSide window;
  AssistanceInWindow assistance{g.game->context(), nullptr};

  Assisted() {
    assistance.set_session(session.reads());
    window.wire(assistance);
  }
};

class AssistanceInWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ImportedCd::shared().error, ""); }
};

// --- Modern commands ----------------------------------------------------------------------------

TEST_F(AssistanceInWindowTest, ACommandBecomesAJobSteppedAfterEveryFrameOfTheRunningGame) {
  Game g;
  AssistanceInWindow assistance(g.game->context(), nullptr);
  // What the session took, with the frame it was taken at.
  std::vector<std::pair<std::uint64_t, LiveInputEvent>> taken;
  AssistedSession reads = ostvar::live::session_reads(g.game->context());
  reads.deliver = [&taken, &g, inner = reads.deliver](const LiveInputEvent& e) {
    const bool ok = inner(e);
    if (ok) taken.emplace_back(g.status().frames, e);
    return ok;
  };
  assistance.set_session(reads);
  assistance.attach(g.game->frames.step_modern, g.game->frames.step_order_queue_markers);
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

TEST_F(AssistanceInWindowTest, ATargetedCommandWhileThePlayIsPausedGivesThePointerBackAtOnce) {
  Game g;
  WindowSide window;
  AssistanceInWindow assistance(g.game->context(), nullptr);
  window.wire(assistance);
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

TEST_F(AssistanceInWindowTest, ARefusedPressLeavesThePointerWithTheJobThatDrivesIt) {
  Assisted a;
  a.session.snapshot = idle_worker_selected();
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
  a.session.allowed = false;
  a.assistance.step_modern();
  EXPECT_EQ(a.assistance.job(), nullptr);
  a.g.settle();
  EXPECT_EQ(a.window.synthetic_until.back(), 0);
}

TEST_F(AssistanceInWindowTest, CommandsWithoutATargetOrSnapshotAreDroppedSilently) {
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
    a.session.snapshot = c.snapshot;
    a.assistance.start(c.command);
    a.g.settle();
    EXPECT_EQ(a.assistance.job(), nullptr) << c.what;
    EXPECT_TRUE(a.session.taken.empty()) << c.what;
    EXPECT_EQ(a.window.synthetic_until.back(), 0) << c.what;
  }
}

TEST_F(AssistanceInWindowTest, AJobWaitsForTheGameAndIsNotResumedOnceDropped) {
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

TEST_F(AssistanceInWindowTest, KeysOfADroppedJobAreLetGoOnceInputReachesTheGameAgain) {
  Assisted a;
  a.assistance.start(centre(53));
  a.g.settle();
  ASSERT_EQ(a.assistance.job()->held(), (std::set<int>{16}));
  // A legacy screen opens: the job is dropped with Shift still down.
  a.session.allowed = false;
  a.assistance.step_modern();
  EXPECT_EQ(a.assistance.job(), nullptr);
  a.assistance.step_modern();
  EXPECT_EQ(a.session.taken.size(), 3u) << "nothing reaches a game that takes no modern input";
  // Back in play: Shift goes up at the loop's next step, once.
  a.session.allowed = true;
  a.assistance.step_modern();
  EXPECT_EQ(a.session.taken.back(), LiveInputEvent::key(16, false));
  a.assistance.step_modern();
  EXPECT_EQ(a.session.taken.size(), 4u);
}

// --- Order-queue markers -----------------------------------------------------------------------

// A mission whose player selected unit 100 (the view at 10, 20).
void select_unit_100(ostvar::assistance::testing::FakeMemory& m) {
  m.u8(0x4E2F78, 18);
  m.u16(0x508720, 10);
  m.u16(0x508722, 20);
  m.u16(0x508724, 25);
  m.u16(0x508726, 17);
  m.u16(0x508728, 1);
  m.u16(0x508728 + 2, 100);
}

TEST_F(AssistanceInWindowTest, MarkersAreReadEveryFourthStepAndHandedOverOnlyWhenTheyChange) {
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
  a.session.rules = ostvar::settings::kModernPathRule;
  for (int i = 0; i < 8; ++i) a.assistance.step_order_queue_markers();
  a.g.settle();
  ASSERT_EQ(a.window.markers.size(), 2u);
  EXPECT_TRUE(a.window.markers[1].empty());
}

TEST_F(AssistanceInWindowTest, ThePlayersQueuedOrdersShowOnTheirFrameOfFourAndGoWhenDropped) {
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
  WindowSide window;
  AssistanceInWindow assistance(g.game->context(), &store);
  window.wire(assistance);
  assistance.attach(g.game->frames.step_modern, g.game->frames.step_order_queue_markers);
  // Each frame's events are handed over before its advance.
  g.game->frames.frame_done = [&](int code, const ov_bridge::LiveStatus& st) {
    if (code == 0) ovtool::hand_to_queue(g.game->context().session, *script, static_cast<std::uint32_t>(st.frames + 1));
  };
  g.command("live-reset");
  ASSERT_EQ(ov_bridge::live_rules(g.game->context().session), ostvar::settings::kOrderQueueRule);
  g.command("live-play");
  g.queue.run();
  std::vector<std::pair<std::uint64_t, OrderQueueMarkers>> shown;
  std::uint64_t first_queued = 0;
  while (g.status().frames < 48 && g.game->context().running) {
    g.clock.now = g.queue.next_due();
    g.queue.run();
    const std::uint64_t frame = g.status().frames;
    if (first_queued == 0 && assistance.any_order_queued()) first_queued = frame;
    const std::size_t before = window.markers.size();
    g.main.run();
    for (std::size_t i = before; i < window.markers.size(); ++i) shown.emplace_back(frame, window.markers[i]);
  }
  ASSERT_TRUE(g.game->context().running);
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

TEST_F(AssistanceInWindowTest, MarkersClearWhenModernInputIsNotAllowedOrThePeekIsRefused) {
  for (const bool refuse_peek : {false, true}) {
    Assisted a;
    select_unit_100(a.session.memory);
    a.session.queues[100] = {12 + 256 * 21};
    for (int i = 0; i < 4; ++i) a.assistance.step_order_queue_markers();
    a.g.settle();
    ASSERT_EQ(a.window.markers.size(), 1u);
    if (refuse_peek) {
      AssistedSession reads = a.session.reads();
      reads.peek = [](const auto&, const auto&) { return std::optional<std::vector<std::uint8_t>>(); };
      a.assistance.set_session(reads);
    } else {
      a.session.allowed = false;
    }
    for (int i = 0; i < 4; ++i) a.assistance.step_order_queue_markers();
    a.g.settle();
    ASSERT_EQ(a.window.markers.size(), 2u) << refuse_peek;
    EXPECT_TRUE(a.window.markers[1].empty()) << refuse_peek;
  }
}

TEST_F(AssistanceInWindowTest, AUnitsQueueIsReadUpToEightCellsAndNeverOutsideTheUnitTable) {
  Assisted a;
  a.session.queues[5] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  a.session.queues[799] = {42};
  EXPECT_EQ(a.assistance.order_queue(5), (std::vector<std::uint16_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(a.assistance.order_queue(799), (std::vector<std::uint16_t>{42}));
  a.session.queue_questions = 0;
  EXPECT_TRUE(a.assistance.order_queue(800).empty());
  EXPECT_EQ(a.session.queue_questions, 0);
  EXPECT_TRUE(a.assistance.any_order_queued());
  a.session.queues.clear();
  EXPECT_FALSE(a.assistance.any_order_queued());
}

// --- The switches and the rules word -----------------------------------------------------------

TEST_F(AssistanceInWindowTest, SwitchesAreStoredAndTheirRulesWordReachesTheRunningSession) {
  ostvar::settings::MemorySettingsStore store;
  Game g;
  WindowSide window;
  AssistanceInWindow assistance(g.game->context(), &store);
  window.wire(assistance);
  // The world's rules may change before its first frame.
  g.command("live-reset");
  ov_bridge::LiveSession* session = g.game->context().session;

  assistance.set_modern_paths(true);
  EXPECT_EQ(ov_bridge::live_default_rules_word(), 3u) << "sessions made later start with it";
  g.settle();
  EXPECT_EQ(ov_bridge::live_rules(session), 3u);
  EXPECT_TRUE(ostvar::settings::modern_paths_enabled(store));

  assistance.set_modern_hotkeys(false);
  EXPECT_FALSE(ostvar::settings::modern_hotkeys_enabled(store));
  EXPECT_EQ(window.released, 1);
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
  EXPECT_TRUE(g.game->context().running);
  ov_bridge::live_default_rules(0);
}

TEST_F(AssistanceInWindowTest, InValidationModeTheRulesWordIsZeroWhateverIsStored) {
  ostvar::settings::MemorySettingsStore store;
  LiveGame::Setup setup = Game::defaults();
  setup.validation = true;
  Game g(std::move(setup));
  AssistanceInWindow assistance(g.game->context(), &store);
  ov_bridge::live_default_rules(3);
  assistance.set_modern_paths(true);
  EXPECT_TRUE(ostvar::settings::modern_paths_enabled(store));
  EXPECT_EQ(assistance.engine_rules(), 0u);
  EXPECT_EQ(ov_bridge::live_default_rules_word(), 0u);
  g.settle();
}

TEST_F(AssistanceInWindowTest, WorkLeftOnTheQueueFindsTheAssistanceGone) {
  Game g;
  WindowSide window;
  auto assistance = std::make_unique<AssistanceInWindow>(g.game->context(), nullptr);
  window.wire(*assistance);
  assistance->attach(g.game->frames.step_modern, g.game->frames.step_order_queue_markers);
  assistance->start(kIdleWorker);
  assistance.reset();
  g.settle();
  EXPECT_EQ(window.synthetic_until.size(), 1u);
  g.game->frames.step_modern();
  g.game->frames.step_order_queue_markers();
}

// --- The shortcuts file ----------------------------------------------------------------------------

TEST_F(AssistanceInWindowTest, TheBindingsFileIsLoadedIntoTheRouterOrItsErrorShown) {
  namespace hk = ostvar::hotkeys;
  ov_test::TempDir dir;
  const std::string path = hk::bindings_file_path(dir.path().string());
  hk::HotkeyRouter router(
      hk::KeyBindings(), [] { return 0.0; }, [](const hk::KeyEvent&) {});

  // No file: nothing to show, the defaults stay.
  EXPECT_EQ(ostvar::live::load_key_bindings(router, path), std::nullopt);
  EXPECT_EQ(router.bindings(), hk::KeyBindings());

  // A sound file with one action moved to another key is taken.
  hk::Table moved = hk::KeyBindings::default_table();
  moved[hk::Action::enter] = {};
  ASSERT_TRUE(hk::save_bindings(moved, path));
  EXPECT_EQ(ostvar::live::load_key_bindings(router, path), std::nullopt);
  EXPECT_EQ(router.bindings().table(), moved);

  // A conflicting pair: the conflict's text, and the table in force stays.
  hk::Table conflicting = hk::KeyBindings::default_table();
  conflicting[hk::Action::enter] = conflicting.begin()->first == hk::Action::enter
                                       ? std::next(conflicting.begin())->second
                                       : conflicting.begin()->second;
  ASSERT_TRUE(hk::save_bindings(conflicting, path));
  const auto shown = ostvar::live::load_key_bindings(router, path);
  ASSERT_TRUE(shown);
  EXPECT_NE(shown->find("atalhos.json"), std::string::npos) << *shown;
  EXPECT_EQ(router.bindings().table(), moved);

  // A damaged file.
  std::ofstream(path, std::ios::trunc) << "{ not json";
  EXPECT_TRUE(ostvar::live::load_key_bindings(router, path));
  EXPECT_EQ(router.bindings().table(), moved);
}

TEST_F(AssistanceInWindowTest, AnEditorThatOutlivesItsWindowCannotInstall) {
  namespace hk = ostvar::hotkeys;
  hk::HotkeyRouter router(
      hk::KeyBindings(), [] { return 0.0; }, [](const hk::KeyEvent&) {});
  auto window = std::make_shared<int>(0);
  const auto prepare = ostvar::live::editor_installation(window, &router);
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

TEST_F(AssistanceInWindowTest, TheRoutersCommandsCrossTheViewAndBack) {
  for (int key = 49; key <= 57; ++key) {
    const auto back = ostvar::live::router_command(ostvar::live::view_command(centre(key)));
    EXPECT_EQ(back, centre(key));
  }
  for (const auto kind : {ModernCommand::Kind::last_alert, ModernCommand::Kind::next_idle_worker,
                          ModernCommand::Kind::next_idle_military, ModernCommand::Kind::main_structure}) {
    EXPECT_EQ(ostvar::live::router_command(ostvar::live::view_command({kind, 0})), (ModernCommand{kind, 0}));
  }
  EXPECT_EQ(ostvar::live::router_command({ostvar::input::ModernCommand::Kind::center_group, 0}), std::nullopt);
  EXPECT_EQ(ostvar::live::router_command({ostvar::input::ModernCommand::Kind::center_group, 10}), std::nullopt);
}

}  // namespace
}  // namespace assistance_in_window_test
