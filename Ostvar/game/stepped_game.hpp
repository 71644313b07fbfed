// The live game stepped frame by frame: the game window's loop, paced by a
// clock that moves only when the caller asks for frames, with a main thread
// on the caller's thread and a host that presents nothing. `ovtool live` and
// ostvar-live-saves run the game on it; between two frames the caller is
// on the live queue and may call the session.
#pragma once

#include <cstdint>
#include <optional>

#include "Ostvar/game/live_game.hpp"
#include "Ostvar/session/host.hpp"
#include "Ostvar/session/stepped_threads.hpp"

namespace ostvar::game {

class SteppedGame final : private FrameObserver {
 public:
  // The setup's host, clock and queue are the stepped game's own; `host`
  // is the main thread's host (none: one that presents nothing).
  explicit SteppedGame(LiveGame::Setup setup, session::SteppedMain* host = nullptr);
  ~SteppedGame() override;
  SteppedGame(const SteppedGame&) = delete;
  SteppedGame& operator=(const SteppedGame&) = delete;

  LiveGame& game() { return *game_; }
  session::Session& session() { return game_->session(); }
  session::SteppedClock& clock() { return clock_; }

  // Runs the work due on the live queue and the main thread, without
  // moving the clock, until both are idle.
  void settle();
  // Lets the loop advance one frame: the clock moves on to each piece of
  // delayed work in turn until a frame was advanced. That frame's advance,
  // or none when the loop ran out of work first (it is paused or stopped).
  // Work the frame queued for later stays queued.
  std::optional<session::Answer<>> frame();

 private:
  void frame_done(const session::Answer<>& advanced, const session::Status& status) override;

  session::SteppedMain own_host_;
  session::SteppedMain& host_;
  session::SteppedClock clock_;
  session::SteppedQueue queue_{clock_};
  std::unique_ptr<LiveGame> game_;
  std::optional<session::Answer<>> done_;
};

}  // namespace ostvar::game
