// The self-checks' clock: time as the game has had it. While a stage plays
// at a paced rate, time passes with its frames (one frame is 1 / rate of a
// second); while a game is being set up (a window whose game has told
// nothing yet, or a stage that has run no frame) it stands still; otherwise
// (no game, a legacy screen, a pause, an ended or stopped stage, unpaced
// play) it passes with the wall clock. On a machine that keeps the game's
// pace this is the wall clock; on one that cannot, a self-check's delay
// lasts as long as the game needs to play it, so that what a check reads
// after a delay (the frames played, a stage begun) does not depend on the
// machine's speed. A delay waits at most kPatience times its length on the
// wall clock, which only a game that stands still reaches.
#pragma once

#include <cstdint>
#include <functional>

#include "Ostvar/self_checks/waits.hpp"

namespace ostvar::self_checks {

enum class GameStanding : std::uint8_t {
  absent,    // no game
  starting,  // a game being set up: it has told nothing yet, or its stage runs without a frame played
  playing,   // a stage advancing at a paced rate
  waiting,   // anything else: a legacy screen, a pause, an ended or stopped stage, unpaced play
};

// A reading of the game, on the main thread.
struct GameProgress {
  GameStanding standing = GameStanding::absent;
  std::uint64_t world = 0;   // the session's world (a new game, a load or a reset changes it)
  std::uint64_t frames = 0;  // frames the session has run
  double frame_rate = 0;     // frames a second while playing
};

// The game's time in milliseconds between two readings taken `wall_ms`
// apart: the frames played between them when the stage played at both
// readings in the same world (at the higher of the two rates, when they
// differ) or began in between, never more than `wall_ms`; nothing while a
// game is being set up; `wall_ms` otherwise.
double game_ms_between(const GameProgress& from, const GameProgress& to, double wall_ms);

// A scheduler on the game's clock over one on the wall clock: `after(ms)`
// reads the game, waits on the wall clock for what is left (in slices of
// at most kSliceMs while no stage plays, so that a stage beginning meanwhile
// counts its frames), reads the game again, and goes on until `ms` of the
// game's time have passed (within half a frame), or kPatience times `ms`
// of the wall clock. The reader and the wall scheduler outlive the work.
class GameClock final : public Scheduler {
 public:
  static constexpr int kSliceMs = 100;
  static constexpr int kPatience = 10;

  using Reader = std::function<GameProgress()>;
  GameClock(Reader read, Scheduler& wall) : read_(std::move(read)), wall_(wall) {}

  void after(int milliseconds, std::function<void()> work) override;

 private:
  struct Delay {
    double left_ms;      // the game's time still to pass
    double waited_ms;    // the wall clock's time waited so far
    double patience_ms;  // the most the wall clock waits
    GameProgress from;
    std::function<void()> work;
  };
  void wait(Delay delay);

  Reader read_;
  Scheduler& wall_;
};

}  // namespace ostvar::self_checks
