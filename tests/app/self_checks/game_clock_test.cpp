#include "Ostvar/self_checks/game_clock.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace game_clock_test {

namespace {

using namespace ostvar::self_checks;

GameProgress playing(std::uint64_t frames, double rate = 30, std::uint64_t world = 7) {
  return {GameStanding::playing, world, frames, rate};
}
GameProgress standing(GameStanding s, std::uint64_t frames = 0) { return {s, 7, frames, 30}; }

TEST(GameClock, TheGameTimeBetweenTwoReadings) {
  struct Case {
    const char* name;
    GameProgress from, to;
    double wall_ms, game_ms;
  };
  const Case cases[] = {
      {"no game: the wall clock", standing(GameStanding::absent), standing(GameStanding::absent), 100, 100},
      {"a stage at its pace", playing(100), playing(109), 300, 300},
      {"a stage at half its pace", playing(100), playing(106), 400, 200},
      {"a stage that played nothing", playing(100), playing(100), 300, 0},
      {"never more than the wall clock", playing(100), playing(130), 300, 300},
      {"another world: the wall clock", playing(100), playing(103, 30, 8), 300, 300},
      {"fewer frames than before: the wall clock", playing(100), playing(40), 300, 300},
      {"a stage that began: its frames", standing(GameStanding::starting), playing(6), 300, 200},
      {"a game being set up stands still", standing(GameStanding::absent), standing(GameStanding::starting), 300, 0},
      {"a stage going back to its start", playing(100), standing(GameStanding::starting), 300, 0},
      {"a pause: the wall clock", playing(100), standing(GameStanding::waiting, 104), 300, 300},
      {"a resume: the wall clock", standing(GameStanding::waiting, 100), playing(104), 300, 300},
      {"a new speed: the frames at the higher rate", playing(100, 30), playing(124, 120), 300, 200},
  };
  for (const Case& c : cases) EXPECT_NEAR(game_ms_between(c.from, c.to, c.wall_ms), c.game_ms, 1e-9) << c.name;
}

// The wall clock of the test: work runs in the order of its times, the
// time moving to each; the game is what `game` says at the time.
struct Simulation final : Scheduler {
  double now = 0;
  std::multimap<double, std::function<void()>> due;
  std::vector<int> delays;
  std::function<GameProgress(double now)> game = [](double) { return GameProgress{}; };

  void after(int milliseconds, std::function<void()> work) override {
    delays.push_back(milliseconds);
    due.emplace(now + milliseconds, std::move(work));
  }
  // Runs everything due; the time the last work ran at.
  void run() {
    while (!due.empty()) {
      auto first = due.begin();
      now = first->first;
      auto work = std::move(first->second);
      due.erase(first);
      work();
    }
  }
};

// A stage that plays `pace` of its 30 frames a second from `begins` on the wall clock.
std::function<GameProgress(double)> stage(double pace, double begins = 0) {
  return [pace, begins](double now) {
    if (now < begins) return standing(GameStanding::starting);
    return playing(static_cast<std::uint64_t>(std::floor((now - begins) * 30 * pace / 1000)));
  };
}

struct Timed {
  Simulation wall;
  GameClock clock{[this] { return wall.game(wall.now); }, wall};
  std::vector<double> ran_at;      // the wall times the work ran at
  std::vector<GameProgress> seen;  // the game when it ran

  void after(int ms) {
    clock.after(ms, [this] {
      ran_at.push_back(wall.now);
      seen.push_back(wall.game(wall.now));
    });
  }
};

TEST(GameClock, AStageAtItsPaceWaitsTheWallClocksTimeOnce) {
  Timed r;
  r.wall.game = stage(1.0);
  r.wall.now = 1000;
  r.after(300);
  r.wall.run();
  ASSERT_EQ(r.ran_at.size(), 1u);
  EXPECT_EQ(r.ran_at[0], 1300);
  EXPECT_EQ(r.wall.delays, std::vector<int>{300});
}

TEST(GameClock, AStageBehindItsPaceWaitsUntilItHasPlayedTheFramesTheDelayStandsFor) {
  for (const double pace : {0.5, 0.25, 0.15}) {
    Timed r;
    r.wall.game = stage(pace);
    r.wall.now = 1000;
    const std::uint64_t before = r.wall.game(r.wall.now).frames;
    r.after(5000);
    r.wall.run();
    ASSERT_EQ(r.ran_at.size(), 1u) << pace;
    // 5 s are 150 frames at 30 a second: all but half a frame of them played.
    EXPECT_GE(r.seen[0].frames - before, 149u) << pace;
    EXPECT_GE(r.ran_at[0] - 1000, 5000 / pace - 100) << pace;
  }
}

TEST(GameClock, WithoutAStageTheWallClockPassesInSlices) {
  for (const GameStanding s : {GameStanding::absent, GameStanding::waiting}) {
    Timed r;
    r.wall.game = [s](double) { return standing(s, 40); };
    r.after(250);
    r.wall.run();
    ASSERT_EQ(r.ran_at.size(), 1u);
    EXPECT_EQ(r.ran_at[0], 250);
    EXPECT_EQ(r.wall.delays, (std::vector<int>{100, 100, 50}));
  }
}

TEST(GameClock, AGameBeingSetUpStandsStillAndItsStageCountsFromItsFirstFrames) {
  // A chooser before the stage, then 2 s of setting it up, then play at half its pace.
  Timed r;
  r.wall.game = [](double now) {
    if (now < 500) return standing(GameStanding::absent);
    if (now < 2500) return standing(GameStanding::starting);
    return stage(0.5, 2500)(now);
  };
  r.after(1500);
  r.wall.run();
  ASSERT_EQ(r.ran_at.size(), 1u);
  // The wall clock's slices until the game is there (0.4 s: the slice in
  // which it appears counts nothing), none while it is set up, then 1.1 s of
  // play (33 frames, at half the pace 2.2 s of the wall clock).
  EXPECT_GE(r.seen[0].frames, 29u);
  EXPECT_GE(r.ran_at[0], 4400);
}

TEST(GameClock, AGameThatStandsStillIsWaitedForTenTimesTheDelay) {
  Timed r;
  r.wall.game = [](double) { return standing(GameStanding::starting); };
  r.after(300);
  r.wall.run();
  ASSERT_EQ(r.ran_at.size(), 1u);
  EXPECT_EQ(r.ran_at[0], 3000);
  Timed frozen;
  frozen.wall.game = [](double) { return playing(100); };
  frozen.after(300);
  frozen.wall.run();
  ASSERT_EQ(frozen.ran_at.size(), 1u);
  EXPECT_GE(frozen.ran_at[0], 3000);
  EXPECT_LE(frozen.ran_at[0], 3300);
}

TEST(GameClock, NoDelayRunsOnTheWallClocksNextTurn) {
  Timed r;
  r.wall.game = stage(1.0);
  r.after(0);
  EXPECT_TRUE(r.ran_at.empty()) << "never at once";
  r.wall.run();
  ASSERT_EQ(r.ran_at.size(), 1u);
  EXPECT_EQ(r.ran_at[0], 0);
}

}  // namespace
}  // namespace game_clock_test
