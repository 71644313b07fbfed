/*
 * Drives ModernJob through FakeGame, whose frames pass only when the test says so. pump() delivers
 * steps up to a wait and returns; the test then calls play() and pumps again. A job runs a fixed
 * list of steps or, given a target, plans each stage from the snapshot the game shows at that
 * moment. An abort releases the held keys, and a job that has used the mouse moves the pointer
 * back if it was on the screen. The last test shares a SharedPointer between two threads.
 */
#include "Ostvar/assistance/modern_job.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace ostvar::assistance {
namespace {

// A game that takes input into a queue the test empties, with a frame counter
// the test advances.
struct FakeGame : ModernJob::GamePort {
  std::uint64_t frame = 100;
  std::uint32_t pending = 0;
  bool refuse = false;
  // An empty optional stands for a game that cannot be read, which aborts a targeted job.
  std::optional<GameSnapshot> seen = GameSnapshot{};
  ScreenPixel at{400, 300};
  std::vector<input::LiveInputEvent> taken;

  bool deliver(const input::LiveInputEvent& e) override {
    // A refused event is neither recorded nor counted, so the queue stays as it was.
    if (refuse) return false;
    taken.push_back(e);
    ++pending;
    return true;
  }
  std::uint32_t pending_input() override { return pending; }
  std::uint64_t frames() override { return frame; }
  std::optional<GameSnapshot> snapshot() override { return seen; }
  ScreenPixel pointer() override { return at; }
  ModernJob::GamePort& host() { return *this; }
  // The game takes its input and plays a frame.
  void play() {
    // Both must change: an empty queue in the frame where the wait began does not end the wait.
    pending = 0;
    ++frame;
  }
};

std::vector<Step> steps_of(const ModernJob& job) {
  std::vector<Step> out;
  for (const auto& d : job.delivered()) out.push_back(d.step);
  return out;
}

TEST(ModernJob, CentreGroupReleasesShiftOnlyAfterTheGameTookTheDigit) {
  FakeGame game;
  ModernJob job(center_group_steps(51));
  job.pump(game.host());
  EXPECT_EQ(steps_of(job), (std::vector<Step>{Step::key(16, true), Step::key(51, true), Step::key(51, false)}));
  EXPECT_EQ(job.held(), (std::set<int>{16}));
  game.pending = 0;  // taken, but in the frame the wait began in
  job.pump(game.host());
  EXPECT_EQ(job.delivered().size(), 3U);
  game.play();
  job.pump(game.host());
  EXPECT_EQ(job.state(), ModernJob::State::finished);
  // Frame 100 plus the one that play() added gives 101, the frame in which Shift goes up.
  EXPECT_EQ(job.delivered().back(), (ModernJob::Delivered{101, Step::key(16, false)}));
  EXPECT_TRUE(job.held().empty());
  job.pump(game.host());  // a finished job does nothing
  EXPECT_EQ(job.delivered().size(), 4U);
}

TEST(ModernJob, AStepTheSessionWouldNotTakeAbortsBeforeAnythingIsDelivered) {
  FakeGame game;
  ModernJob job({Step::key(65, true), Step::key(88, true)});
  job.pump(game.host());
  EXPECT_EQ(job.state(), ModernJob::State::aborted);
  EXPECT_TRUE(job.delivered().empty());
  EXPECT_TRUE(game.taken.empty());
}

TEST(ModernJob, TheFrameBudgetEndsAWaitAndReleasesTheHeldKey) {
  FakeGame game;
  ModernJob job(center_group_steps(52));
  job.pump(game.host());
  // The wait began at frame 100: at 400 the budget of 300 frames is just used up and the job still
  // runs, at 401 it aborts.
  game.frame += 300;  // the game never takes the input
  job.pump(game.host());
  EXPECT_EQ(job.state(), ModernJob::State::running);
  game.frame += 1;
  job.pump(game.host());
  EXPECT_EQ(job.state(), ModernJob::State::aborted);
  EXPECT_EQ(steps_of(job).back(), Step::key(16, false));
  EXPECT_EQ(job.delivered().size(), 4U);  // the digit was already released; no pointer move
  EXPECT_TRUE(job.held().empty());
}

TEST(ModernJob, ARefusedDeliveryAbortsAndReleasesWhatIsHeld) {
  ModernJob second({Step::key(17, true), Step::key(18, true), Step::mouse(512, 5, 5)});
  // A game that takes keys only.
  struct KeysOnly final : FakeGame {
    bool deliver(const input::LiveInputEvent& e) override {
      // A mouse event fails the first condition and never reaches FakeGame, so both keys are still
      // held when the job aborts; the releases then come in key order, 17 before 18.
      return e.kind == input::LiveInputEvent::Kind::key && FakeGame::deliver(e);
    }
  } other;
  second.pump(other);
  EXPECT_EQ(second.state(), ModernJob::State::aborted);
  EXPECT_EQ(steps_of(second),
            (std::vector<Step>{Step::key(17, true), Step::key(18, true), Step::key(17, false), Step::key(18, false)}));
}

GameSnapshot with_worker(int cell, int selected = 0) {
  GameSnapshot s;
  s.view_x = 10;
  s.view_y = 20;
  s.units = {{3, 0, 5, 7, cell, true}};
  s.selected_units = selected;
  return s;
}

TEST(ModernJob, ATargetedJobDeselectsClicksAndPutsThePointerBack) {
  FakeGame game;
  game.seen = with_worker(11 + 256 * 22, 1);
  game.at = {123, 45};
  ModernJob job(Target{Target::Kind::unit, 3});
  EXPECT_TRUE(job.uses_mouse());
  job.pump(game.host());
  EXPECT_EQ(steps_of(job), (std::vector<Step>{Step::mouse(516, 400, 272)}));
  // The snapshot must show the selection gone before the next pump; with a unit still selected the
  // plan would abort, having deselected once already.
  game.seen = with_worker(11 + 256 * 22);
  game.play();
  job.pump(game.host());
  EXPECT_EQ(steps_of(job), (std::vector<Step>{Step::mouse(516, 400, 272), Step::mouse(513, 48, 80),
                                              Step::mouse(514, 48, 80), Step::mouse(512, 123, 45)}));
  EXPECT_EQ(job.state(), ModernJob::State::running);  // until the game has taken them
  game.play();
  job.pump(game.host());
  EXPECT_EQ(job.state(), ModernJob::State::finished);
}

TEST(ModernJob, ATargetedJobFinishesWhenThePointerIsOffTheScreen) {
  FakeGame game;
  game.seen = with_worker(11 + 256 * 22, 1);
  // 800 is the first column past the screen, whose last is 799.
  game.at = {800, 45};
  ModernJob job(Target{Target::Kind::unit, 3});
  job.pump(game.host());
  game.seen = with_worker(11 + 256 * 22);
  game.play();
  job.pump(game.host());
  // The click goes through; no move follows, as the pointer has no place on the legacy screen.
  EXPECT_EQ(steps_of(job),
            (std::vector<Step>{Step::mouse(516, 400, 272), Step::mouse(513, 48, 80), Step::mouse(514, 48, 80)}));
  game.play();
  job.pump(game.host());
  EXPECT_EQ(job.state(), ModernJob::State::finished);
}

TEST(ModernJob, ATargetThatDiesAbortsAndThePointerReturnsOnlyWhenOnTheScreen) {
  for (const ScreenPixel pointer : {ScreenPixel{123, 45}, ScreenPixel{800, 45}}) {
    FakeGame game;
    game.seen = with_worker(11 + 256 * 22, 1);
    game.at = pointer;
    ModernJob job(Target{Target::Kind::unit, 3});
    job.pump(game.host());
    // The unit disappears after the first stage, so the mouse has been used and the pointer is
    // owed its old place.
    game.seen->units.clear();
    game.play();
    job.pump(game.host());
    EXPECT_EQ(job.state(), ModernJob::State::aborted);
    std::vector<Step> expected{Step::mouse(516, 400, 272)};
    if (pointer.x < 800) expected.push_back(Step::mouse(512, pointer.x, pointer.y));
    EXPECT_EQ(steps_of(job), expected);
  }
  FakeGame unreadable;
  unreadable.seen.reset();
  ModernJob job(Target{Target::Kind::unit, 3});
  job.pump(unreadable.host());
  EXPECT_EQ(job.state(), ModernJob::State::aborted);
  EXPECT_TRUE(job.delivered().empty());  // it never moved the mouse
}

TEST(SharedPointer, StartsInTheMiddleAndKeepsPairsWhole) {
  SharedPointer pointer;
  EXPECT_EQ(pointer.get(), (ScreenPixel{400, 300}));
  std::thread writer([&pointer] {
    for (int i = 0; i < 10000; ++i) pointer.set(i, -i);
  });
  // A failed pair ends the loop, not the test: the writer is joined before anything is reported.
  bool whole = true;
  ScreenPixel torn;
  for (int i = 0; i < 10000 && whole; ++i) {
    const ScreenPixel p = pointer.get();
    // The writer stores only (i, −i), so x = −y in a whole pair; the starting (400, 300) does not
    // fit that rule and is let through by its values.
    whole = (p.x == 400 && p.y == 300) || p.x == -p.y;
    if (!whole) torn = p;
  }
  // A std::thread destroyed while still joinable ends the program, and only after the join is
  // (9999, −9999) sure to be the pair in place.
  writer.join();
  EXPECT_TRUE(whole) << "torn pair " << torn.x << ", " << torn.y;
  EXPECT_EQ(pointer.get(), (ScreenPixel{9999, -9999}));
}

}  // namespace
}  // namespace ostvar::assistance
