// A modern command being played: a small state machine that hands the game
// its synthetic input a little at a time, waits until the game has taken it,
// asks the planner for the next stage of a targeted command, and on its end
// or when it gives up leaves no key of its own held and puts the legacy
// pointer back where the player left it. The live window pumps it on its
// engine queue after every frame it advances; it reaches the game through
// its port only. Each job is bounded to 300 frames.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "Ostvar/assistance/modern_commands.hpp"

namespace ostvar::assistance {

class ModernJob {
 public:
  enum class State { running, finished, aborted };

  // What the job needs of the running game.
  class GamePort {
   public:
    virtual ~GamePort() = default;
    // True when the game accepted the event.
    virtual bool deliver(const input::LiveInputEvent& event) = 0;
    // Inputs queued and not yet taken.
    virtual std::uint32_t pending_input() = 0;
    // The game's frame counter.
    virtual std::uint64_t frames() = 0;
    virtual std::optional<GameSnapshot> snapshot() = 0;
    // The player's pointer on the legacy screen.
    virtual ScreenPixel pointer() = 0;
  };

  struct Delivered {
    std::uint64_t frame = 0;  // the frame counter just after it was accepted
    Step step;
    friend bool operator==(const Delivered&, const Delivered&) = default;
  };

  static constexpr std::uint64_t kFrameBudget = 300;

  // A job of fixed steps.
  explicit ModernJob(std::vector<Step> steps);
  // A targeted job: planned stage by stage.
  explicit ModernJob(Target target);

  // Whether the job works the mouse (a targeted one).
  bool uses_mouse() const { return target_.has_value(); }
  // Advances as far as it can without waiting.
  void pump(GamePort& game);

  State state() const { return state_; }
  const std::vector<Delivered>& delivered() const { return delivered_; }
  const std::set<int>& held() const { return held_; }

 private:
  void abort(GamePort& game);
  bool deliver(GamePort& game, const Step& step);

  State state_ = State::running;
  std::vector<Delivered> delivered_;
  std::optional<Target> target_;
  bool replan_ = false;
  std::vector<Step> queue_;
  Progress progress_;
  std::optional<std::uint64_t> wait_from_;
  std::optional<std::uint64_t> started_;
  std::set<int> held_;
  bool moved_mouse_ = false;
};

// The player's real pointer in legacy screen pixels, written by the game view
// on the main thread and read by the job on the engine queue.
class SharedPointer {
 public:
  void set(int x, int y);
  ScreenPixel get() const;

 private:
  mutable std::mutex mutex_;
  ScreenPixel value_{400, 300};  // the middle of the legacy screen
};

}  // namespace ostvar::assistance
