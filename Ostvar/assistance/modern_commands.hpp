// The modern commands play the legacy game's own input: key presses and
// mouse messages, so that the game's logic selects units and moves the view.
// This holds that synthetic input (a step), the fixed steps of the two
// commands without a target, and the planner that chooses the unit or
// structure of the three others and plans, stage by stage, the clicks that
// select it and bring it into view.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "Ostvar/assistance/game_snapshot.hpp"
#include "Ostvar/input/hotkey_router.hpp"
#include "Ostvar/input/view_input.hpp"

namespace ostvar::assistance {

// One piece of synthetic input.
struct Step {
  enum class Kind { key, mouse, wait_consumed };
  Kind kind = Kind::wait_consumed;
  int vkey = 0;  // key: the legacy virtual key
  bool down = false;
  int msg = 0;  // mouse: the legacy window message, at a pixel of the legacy screen
  int x = 0;
  int y = 0;

  static Step key(int vkey, bool down) { return {Kind::key, vkey, down, 0, 0, 0}; }
  static Step mouse(int msg, int x, int y) { return {Kind::mouse, 0, false, msg, x, y}; }
  // Waits until the game has taken every input handed to it so far.
  static Step wait_consumed() { return {}; }

  // Whether the session's input entry takes it (waiting always).
  bool is_original_input() const;
  // The live input event to deliver; none for a wait.
  std::optional<input::LiveInputEvent> payload() const;
  friend bool operator==(const Step&, const Step&) = default;
};

// The legacy virtual keys and mouse messages the session's input takes.
bool accepted_virtual_key(int vkey);
bool accepted_mouse_message(int msg);

// Shift held while the digit's key (49 to 57) is pressed and released, let go
// only once the game has taken the digit.
std::vector<Step> center_group_steps(int digit_vkey);
// X pressed, held until the game has taken it.
std::vector<Step> last_alert_steps();

// What a targeted command goes to.
struct Target {
  enum class Kind { unit, structure };
  Kind kind = Kind::unit;
  int index = 0;
  friend bool operator==(const Target&, const Target&) = default;
};

// What a command did so far; each is done at most once per command.
struct Progress {
  bool deselected = false;
  bool recentered = false;
};

// The planner's answer for the next part of a targeted command.
struct Stage {
  enum class Kind { deliver, finish, abort };
  Kind kind = Kind::abort;
  std::vector<Step> steps;
  friend bool operator==(const Stage&, const Stage&) = default;
};

class Planner {
 public:
  // The target of a command, taking turns over the candidates: the next one
  // after the last chosen of the same list. None for the commands without a
  // target and when nothing qualifies (the rotation is left as it was).
  std::optional<Target> choose(const input::ModernCommand& command, const GameSnapshot& snapshot);
  // The map cells that stand for a target: a structure's cells, or the cell
  // of a unit on the map; empty when the local player no longer has it there.
  static std::vector<int> cells(const Target& target, const GameSnapshot& snapshot);
  // The next stage: drop the selection, recentre through the minimap, or
  // click the target.
  static Stage next(const Target& target, const GameSnapshot& snapshot, Progress& progress);

 private:
  // The last choice of each list (idle workers, idle army, main structures); -1 before the first.
  std::array<int, 3> last_{-1, -1, -1};
};

}  // namespace ostvar::assistance
