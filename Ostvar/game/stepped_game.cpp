#include "Ostvar/game/stepped_game.hpp"

#include <algorithm>
#include <memory>
#include <utility>

namespace ostvar::game {

namespace {

// How long the clock may move on without a frame before the loop counts as
// idle (work that keeps coming back, as the front end's ticks do).
constexpr double kIdleSeconds = 60.0;

}  // namespace

SteppedGame::SteppedGame(LiveGame::Setup setup, session::SteppedMain* host)
    : host_(host != nullptr ? *host : own_host_) {
  setup.host = &host_;
  setup.clock = &clock_;
  setup.queue = &queue_;
  game_ = std::make_unique<LiveGame>(std::move(setup));
  game_->set_frame_observer(this);
}

SteppedGame::~SteppedGame() {
  game_->close();
  settle();
  game_.reset();
}

void SteppedGame::settle() {
  while (queue_.run() + host_.run() != 0) {
  }
}

std::optional<session::Answer<>> SteppedGame::frame() {
  done_.reset();
  const double began = clock_.now;
  for (;;) {
    // One piece at a time: the frame's own work ends the step.
    while (!done_ && queue_.run(1) == 1) {
    }
    host_.run();
    if (done_) return done_;
    if (queue_.ready() != 0) continue;
    if (queue_.delayed() == 0 || queue_.next_due() - began > kIdleSeconds) return std::nullopt;
    clock_.now = std::max(clock_.now.load(), queue_.next_due());
  }
}

void SteppedGame::frame_done(const session::Answer<>& advanced, const session::Status& status) {
  (void)status;
  done_ = advanced;
}

}  // namespace ostvar::game
