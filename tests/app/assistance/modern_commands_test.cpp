/*
 * Checks what turns a command into input: the steps the session takes, the target Planner::choose
 * picks from a snapshot, and the stages Planner::next makes to reach it. choose() keeps its place
 * in a rotation between calls, so the order of calls in a test matters. next() learns from
 * Progress what has been tried, and handing the same one back shows that no attempt is repeated.
 */
#include "Ostvar/assistance/modern_commands.hpp"

#include <gtest/gtest.h>

namespace ostvar::assistance {
namespace {

using Command = input::ModernCommand;

Command command(Command::Kind kind) { return {kind, 0}; }

// Owner 0 is the local player of a default snapshot and state 7 counts as idle; with the view at
// (10, 20) the default cell shows at pixel (48, 80).
GameSnapshot::Unit idle(int index, int kind, int cell = 11 + 256 * 22) { return {index, 0, kind, 7, cell, true}; }

TEST(ModernSteps, OnlyTheSessionsOwnInputsAreOriginal) {
  EXPECT_TRUE(Step::wait_consumed().is_original_input());
  EXPECT_TRUE(Step::key(9, true).is_original_input());
  EXPECT_TRUE(Step::key(57, false).is_original_input());
  EXPECT_FALSE(Step::key(65, true).is_original_input());
  EXPECT_TRUE(Step::mouse(517, 799, 599).is_original_input());
  EXPECT_FALSE(Step::mouse(518, 10, 10).is_original_input());
  EXPECT_FALSE(Step::mouse(511, 10, 10).is_original_input());
  EXPECT_FALSE(Step::mouse(512, 800, 10).is_original_input());
  EXPECT_FALSE(Step::mouse(512, 10, -1).is_original_input());
}

TEST(ModernSteps, PayloadsAreTheViewsOwnEvents) {
  EXPECT_FALSE(Step::wait_consumed().payload());
  EXPECT_EQ(Step::key(88, true).payload()->to_json(), (nlohmann::json{{"kind", "key"}, {"vkey", 88}, {"down", true}}));
  EXPECT_EQ(Step::mouse(513, 48, 80).payload()->to_json(),
            (nlohmann::json{{"kind", "mouse"}, {"msg", 513}, {"x", 48}, {"y", 80}, {"wParam", 0}}));
}

TEST(ModernSteps, FixedListsHoldShiftUntilTheDigitIsTaken) {
  // The wait stands between the digit and the release of Shift, so the game takes the digit while
  // Shift is still down.
  EXPECT_EQ(center_group_steps(51), (std::vector<Step>{Step::key(16, true), Step::key(51, true), Step::key(51, false),
                                                       Step::wait_consumed(), Step::key(16, false)}));
  EXPECT_EQ(last_alert_steps(), (std::vector<Step>{Step::key(88, true), Step::wait_consumed(), Step::key(88, false)}));
}

TEST(ModernPlanner, IdleWorkersTakeTurnsAndTheRotationSkipsTheDead) {
  GameSnapshot s;
  // Kinds 5, 13 and 7 are workers. The last three entries each miss one condition: unit 50 is off
  // the map, 60 is another player's and 70 is in state 2.
  s.units = {idle(3, 5),
             idle(9, 13),
             idle(40, 7),
             idle(41, 4),
             {50, 0, 6, 7, 0, false},
             {60, 1, 5, 7, 0, true},
             {70, 0, 5, 2, 0, true}};
  Planner p;
  std::vector<int> chosen;
  for (int i = 0; i < 4; ++i) chosen.push_back(p.choose(command(Command::Kind::next_idle_worker), s)->index);
  EXPECT_EQ(chosen, (std::vector<int>{3, 9, 40, 3}));
  // The last choice was 3, so with 9 gone the rotation goes on to the next index left, 40, instead
  // of starting over.
  s.units.erase(s.units.begin() + 1);  // unit 9 died
  EXPECT_EQ(p.choose(command(Command::Kind::next_idle_worker), s), (Target{Target::Kind::unit, 40}));
  // The military list rotates on its own; a kind-4 unit is in neither list.
  EXPECT_FALSE(p.choose(command(Command::Kind::next_idle_military), s));
  s.units.push_back(idle(80, 16));
  EXPECT_EQ(p.choose(command(Command::Kind::next_idle_military), s), (Target{Target::Kind::unit, 80}));
  EXPECT_EQ(p.choose(command(Command::Kind::next_idle_worker), s), (Target{Target::Kind::unit, 3}));
  EXPECT_FALSE(p.choose(command(Command::Kind::center_group), s));
  EXPECT_FALSE(p.choose(command(Command::Kind::last_alert), s));
}

TEST(ModernPlanner, AMainStructureNeedsCellsAndAMissLeavesTheRotationAlone) {
  GameSnapshot s;
  s.structures = {{5, 0, 2, 1, {}}};
  Planner p;
  EXPECT_FALSE(p.choose(command(Command::Kind::main_structure), s));
  s.structures = {{5, 0, 2, 1, {100}}, {8, 0, 2, 1, {200}}};
  EXPECT_EQ(p.choose(command(Command::Kind::main_structure), s), (Target{Target::Kind::structure, 5}));
  // A choice that finds nothing must not reset the rotation: it still stands at 5, so the next
  // choice is 8.
  s.structures.clear();
  EXPECT_FALSE(p.choose(command(Command::Kind::main_structure), s));
  s.structures = {{5, 0, 2, 1, {100}}, {8, 0, 2, 1, {200}}};
  EXPECT_EQ(p.choose(command(Command::Kind::main_structure), s), (Target{Target::Kind::structure, 8}));
}

TEST(ModernPlanner, StagesDropTheSelectionOnceRecentreOnceAndClickTheTarget) {
  const Target worker{Target::Kind::unit, 3};
  GameSnapshot s;
  s.view_x = 10;
  s.view_y = 20;
  s.units = {idle(3, 5, 11 + 256 * 22)};
  s.selected_units = 2;

  Progress progress;
  EXPECT_EQ(Planner::next(worker, s, progress), (Stage{Stage::Kind::deliver, {Step::mouse(516, 400, 272)}}));
  EXPECT_TRUE(progress.deselected);
  // progress already says deselected, so a selection that is still there ends the plan rather than
  // bringing a second right press.
  EXPECT_EQ(Planner::next(worker, s, progress).kind, Stage::Kind::abort);  // still selected

  s.selected_units = 0;
  EXPECT_EQ(Planner::next(worker, s, progress),
            (Stage{Stage::Kind::finish, {Step::mouse(513, 48, 80), Step::mouse(514, 48, 80)}}));

  GameSnapshot gone = s;
  gone.units[0].on_map = false;
  Progress fresh;
  EXPECT_EQ(Planner::next(worker, gone, fresh).kind, Stage::Kind::abort);
  gone.units[0] = idle(3, 5);
  gone.units[0].owner = 2;
  EXPECT_EQ(Planner::next(worker, gone, fresh).kind, Stage::Kind::abort);
  GameSnapshot menu = s;
  menu.in_mission = false;
  EXPECT_EQ(Planner::next(worker, menu, fresh).kind, Stage::Kind::abort);
}

TEST(ModernPlanner, AnUnseenStructureIsBroughtIntoViewThroughItsMiddleCellOnce) {
  GameSnapshot s;
  s.minimap_x = 600;
  s.minimap_y = 400;
  s.zones = {{10, 600, 400, 727, 527}};
  // Of four cells the middle is the one at index 4 / 2 = 2, column 52 and row 30, which puts the
  // minimap press at 600 + 52 and 400 + 30.
  s.structures = {{4, 0, 2, 1, {50 + 256 * 28, 51 + 256 * 28, 52 + 256 * 30, 53 + 256 * 30}}};
  const Target sanctuary{Target::Kind::structure, 4};
  Progress progress;
  EXPECT_EQ(Planner::next(sanctuary, s, progress),
            (Stage{Stage::Kind::deliver, {Step::mouse(513, 652, 430), Step::mouse(514, 652, 430)}}));
  EXPECT_TRUE(progress.recentered);
  EXPECT_EQ(Planner::next(sanctuary, s, progress).kind, Stage::Kind::abort);

  Progress hidden_map;
  s.minimap_visible = false;
  EXPECT_EQ(Planner::next(sanctuary, s, hidden_map).kind, Stage::Kind::abort);
}

}  // namespace
}  // namespace ostvar::assistance
