/*
 * Measures how much time a game has had between two readings and runs delayed work once enough of
 * it has passed. after() takes the first reading; each wait() then sleeps for one slice on the
 * wall scheduler, reads again, charges the slice through game_ms_between and either runs the work
 * or waits again from the new reading.
 */
#include "Ostvar/self_checks/game_clock.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ostvar::self_checks {

double game_ms_between(const GameProgress& from, const GameProgress& to, double wall_ms) {
  if (to.standing == GameStanding::starting) return 0;
  if (to.standing == GameStanding::playing && to.frame_rate > 0) {
    // Stays -1 when the frame counts cannot be compared, as after a change of world, and the wall
    // time is returned instead.
    double played = -1;
    if (from.standing == GameStanding::starting) {
      played = static_cast<double>(to.frames);
    } else if (from.standing == GameStanding::playing && from.world == to.world && to.frames >= from.frames) {
      played = static_cast<double>(to.frames - from.frames);
    }
    if (played >= 0) {
      const double rate = std::max(from.standing == GameStanding::playing ? from.frame_rate : 0.0, to.frame_rate);
      return std::min(played * 1000.0 / rate, wall_ms);
    }
  }
  return wall_ms;
}

void GameClock::after(int milliseconds, std::function<void()> work) {
  const double ms = std::max(milliseconds, 0);
  wait(Delay{ms, 0, ms * kPatience, read_(), std::move(work)});
}

void GameClock::wait(Delay delay) {
  const double slice =
      delay.from.standing == GameStanding::playing ? delay.left_ms : std::min<double>(delay.left_ms, kSliceMs);
  // Rounded up so that the wait asked for is not shorter than the slice charged below.
  wall_.after(static_cast<int>(std::ceil(slice)), [this, delay = std::move(delay), slice]() mutable {
    const GameProgress now = read_();
    delay.left_ms -= game_ms_between(delay.from, now, slice);
    delay.waited_ms += slice;
    delay.from = now;
    // Frames come whole: within half a frame of the end is the end.
    const double close = now.standing == GameStanding::playing && now.frame_rate > 0 ? 500.0 / now.frame_rate : 0;
    // At 25 frames a second `close` is 20 ms, so a remainder of 15 ms ends the delay instead of
    // costing another wait.
    if (delay.left_ms <= close || delay.waited_ms >= delay.patience_ms) {
      delay.work();
      return;
    }
    wait(std::move(delay));
  });
}

}  // namespace ostvar::self_checks
