/*
 * Reduces a window's last delivered status and its paced frame rate to one standing for the
 * checks' clock.
 */
#include "Ostvar/windows/self_checks/game_progress.hpp"

#include "Ostvar/windows/live_window.hpp"

namespace ostvar::windows::self_checks {

using ostvar::self_checks::GameProgress;
using ostvar::self_checks::GameStanding;

GameProgress game_progress(const LiveWindow* window) {
  GameProgress p;
  if (window == nullptr) return p;
  const auto& status = window->delivered_status();
  if (!status) {
    p.standing = GameStanding::starting;
    return p;
  }
  p.world = status->world;
  p.frames = status->frames;
  p.frame_rate = window->paced_frame_rate();
  // Tested before the frame count, so a suspended stage with 0 frames is waiting, not starting.
  if (status->standing != session::Standing::running) {
    p.standing = GameStanding::waiting;
  } else if (status->frames == 0) {
    p.standing = GameStanding::starting;
  } else {
    // Frames played earlier do not suffice: at a rate of 0 the stage is waiting.
    p.standing = p.frame_rate > 0 ? GameStanding::playing : GameStanding::waiting;
  }
  return p;
}

}  // namespace ostvar::windows::self_checks
