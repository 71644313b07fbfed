/*
 * Plays a job over repeated pump calls. The queue holds the steps of the current stage; a wait at
 * its front makes pump return and look again on a later call, and an empty queue either asks the
 * planner for more steps or finishes the job. Failures met while pumping end in abort, which tries
 * to release the held keys and restore the pointer.
 */
#include "Ostvar/assistance/modern_job.hpp"

#include <utility>

namespace ostvar::assistance {

namespace {

constexpr int kMove = static_cast<int>(input::Message::MouseMove);

// The move that puts the pointer back where the player holds it; none while
// the player's pointer is off the legacy screen, where no move can go.
std::optional<Step> pointer_back(ModernJob::GamePort& game) {
  const ScreenPixel p = game.pointer();
  if (p.x < 0 || p.x > 799 || p.y < 0 || p.y > 599) return std::nullopt;
  return Step::mouse(kMove, p.x, p.y);
}

}  // namespace

ModernJob::ModernJob(std::vector<Step> steps) : queue_(std::move(steps)) {}

// The queue starts empty, so the first pump goes straight to the planner.
ModernJob::ModernJob(Target target) : target_(target), replan_(true) {}

bool ModernJob::deliver(GamePort& game, const Step& step) {
  const std::optional<input::LiveInputEvent> event = step.payload();
  if (!event || !game.deliver(*event)) return false;
  delivered_.push_back({game.frames(), step});
  return true;
}

void ModernJob::pump(GamePort& game) {
  if (state_ != State::running) return;
  const std::uint64_t now = game.frames();
  if (!started_) started_ = now;
  // Counted from the first pump, not from construction: a job first pumped at frame 1000 may still
  // run at 1300 and aborts at 1301.
  if (now - *started_ > kFrameBudget) {
    abort(game);
    return;
  }
  while (state_ == State::running) {
    if (!queue_.empty()) {
      const Step step = queue_.front();
      if (step.kind == Step::Kind::wait_consumed) {
        const std::uint64_t f = game.frames();
        if (!wait_from_) wait_from_ = f;
        // A wait lasts at least into the frame after the one it began in.
        if (game.pending_input() != 0 || *wait_from_ >= f) return;
        wait_from_.reset();
        queue_.erase(queue_.begin());
        continue;
      }
      if (!step.is_original_input() || !deliver(game, step)) {
        abort(game);
        return;
      }
      if (step.kind == Step::Kind::mouse) {
        moved_mouse_ = true;
      } else if (step.down) {
        // Noted only after the game accepted the press, so abort releases just the keys the game
        // saw go down.
        held_.insert(step.vkey);
      } else {
        held_.erase(step.vkey);
      }
      queue_.erase(queue_.begin());
      continue;
    }
    if (!replan_ || !target_) {
      state_ = State::finished;
      return;
    }
    const std::optional<GameSnapshot> snapshot = game.snapshot();
    if (!snapshot) {
      abort(game);
      return;
    }
    Stage stage = Planner::next(*target_, *snapshot, progress_);
    switch (stage.kind) {
      case Stage::Kind::finish: {
        queue_ = std::move(stage.steps);
        // The move goes behind the click, so the game takes the click at its own pixel before the
        // pointer returns.
        if (const std::optional<Step> back = pointer_back(game)) queue_.push_back(*back);
        queue_.push_back(Step::wait_consumed());
        replan_ = false;
        break;
      }
      case Stage::Kind::deliver:
        queue_ = std::move(stage.steps);
        // Holds back the next snapshot until the game has taken these steps, so that the planner
        // does not judge by the state before them.
        queue_.push_back(Step::wait_consumed());
        break;
      case Stage::Kind::abort:
        abort(game);
        return;
    }
  }
}

void ModernJob::abort(GamePort& game) {
  state_ = State::aborted;
  queue_.clear();
  // Iterates over a copy because each accepted release erases from held_.
  const std::set<int> keys = held_;  // ascending
  for (int vkey : keys) {
    if (!accepted_virtual_key(vkey)) continue;
    if (deliver(game, Step::key(vkey, false))) held_.erase(vkey);
  }
  if (moved_mouse_) {
    if (const std::optional<Step> back = pointer_back(game)) deliver(game, *back);
  }
}

void SharedPointer::set(int x, int y) {
  const std::lock_guard<std::mutex> lock(mutex_);
  value_ = {x, y};
}

ScreenPixel SharedPointer::get() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return value_;
}

}  // namespace ostvar::assistance
