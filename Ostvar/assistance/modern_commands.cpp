/*
 * Turns modern commands into steps of legacy key and mouse input. Commands without a target get a
 * fixed list of steps. For the others the planner first chooses a unit or structure, and is then
 * asked for one stage after another, each time with a new snapshot, until a stage finishes or
 * aborts. The planner remembers only whose turn it was; what a single command has already tried is
 * kept in the caller's progress, so planning a stage changes nothing in the planner itself.
 */
#include "Ostvar/assistance/modern_commands.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "Ostvar/assistance/memory_reads.hpp"
#include "common/input_codes.hpp"
#include "state/codes.hpp"

namespace ostvar::assistance {

namespace {

using memory_reads::kMainStructure;
using ov_core::UnitType;

using ov_common::as_int;
using ov_common::VirtualKey;
constexpr int kShift = as_int(VirtualKey::Shift);
constexpr int kAlertKey = as_int(VirtualKey::X);
constexpr int kIdle = static_cast<int>(ov_core::UnitState::Idle);

constexpr int code(UnitType t) { return static_cast<int>(t); }

constexpr std::array kWorkerKinds = {UnitType::FieldWorker, UnitType::Gatherer, UnitType::Builder, UnitType::Harvester};
constexpr std::array kArmyKinds = {UnitType::Type0,     UnitType::Type1,     UnitType::Type2,     UnitType::Type3,
                                   UnitType::Spy,       UnitType::Vehicle11, UnitType::Carrier,   UnitType::Vehicle15,
                                   UnitType::Airship,   UnitType::Type18,    UnitType::Type19,    UnitType::Monster20,
                                   UnitType::Monster21, UnitType::Monster22, UnitType::Monster23, UnitType::Monster24,
                                   UnitType::Type25};

template <std::size_t N>
bool is_one_of(int kind, const std::array<UnitType, N>& kinds) {
  return std::any_of(kinds.begin(), kinds.end(), [kind](UnitType t) { return code(t) == kind; });
}

// The lists the planner takes turns over, as indices of its last choices.
enum PlannerRotation : std::size_t { kIdleWorkerTurns, kIdleArmyTurns, kMainStructureTurns };

// The first index after `previous`, or the first of all.
int rotate(const std::vector<int>& ascending, int previous) {
  // With candidates 3, 7 and 12, a previous 7 gives 12 and a previous 12 wraps round to 3. The
  // previous index need not be in the list any more: after 5 comes 7. The list must be sorted and
  // must not be empty, since the wrap reads its front.
  for (int index : ascending) {
    if (index > previous) return index;
  }
  return ascending.front();
}

std::vector<Step> click_at(ScreenPixel p) {
  return {Step::mouse(static_cast<int>(input::Message::LeftDown), p.x, p.y),
          Step::mouse(static_cast<int>(input::Message::LeftUp), p.x, p.y)};
}

}  // namespace

bool accepted_virtual_key(int vkey) {
  static const std::set<int> kAccepted = {
      as_int(VirtualKey::Enter),  as_int(VirtualKey::Shift), as_int(VirtualKey::Control), as_int(VirtualKey::Alt),
      as_int(VirtualKey::Escape), as_int(VirtualKey::Space), as_int(VirtualKey::Left),    as_int(VirtualKey::Up),
      as_int(VirtualKey::Right),  as_int(VirtualKey::Down),  as_int(VirtualKey::Delete),  as_int(VirtualKey::X),
      as_int(VirtualKey::Tab)};
  const bool digit = vkey >= as_int(VirtualKey::Digit0) && vkey <= as_int(VirtualKey::Digit9);
  return digit || kAccepted.count(vkey) != 0;
}

bool accepted_mouse_message(int msg) {
  return msg >= static_cast<int>(input::Message::MouseMove) && msg <= static_cast<int>(input::Message::RightUp);
}

bool Step::is_original_input() const {
  switch (kind) {
    case Kind::wait_consumed:
      return true;
    case Kind::key:
      return accepted_virtual_key(vkey);
    case Kind::mouse:
      // The legacy screen's pixels run from 0 to 799 and 0 to 599. A step outside them is refused,
      // not clamped, and the job that holds it aborts.
      return accepted_mouse_message(msg) && x >= 0 && x < 800 && y >= 0 && y < 600;
  }
  return false;
}

std::optional<input::LiveInputEvent> Step::payload() const {
  switch (kind) {
    case Kind::wait_consumed:
      // The job handles a wait itself and never delivers it, so there is no event to build.
      return std::nullopt;
    case Kind::key:
      return input::LiveInputEvent::key(vkey, down);
    case Kind::mouse: {
      input::LiveInputEvent e;
      e.kind = input::LiveInputEvent::Kind::mouse;
      e.msg = msg;
      e.x = x;
      e.y = y;
      e.wparam = 0;
      return e;
    }
  }
  return std::nullopt;
}

std::vector<Step> center_group_steps(int digit_vkey) {
  return {Step::key(kShift, true), Step::key(digit_vkey, true), Step::key(digit_vkey, false), Step::wait_consumed(),
          Step::key(kShift, false)};
}

std::vector<Step> last_alert_steps() {
  return {Step::key(kAlertKey, true), Step::wait_consumed(), Step::key(kAlertKey, false)};
}

std::optional<Target> Planner::choose(const input::ModernCommand& command, const GameSnapshot& snapshot) {
  using Kind = input::ModernCommand::Kind;
  std::vector<int> candidates;
  // Each list has its own entry in last_, so stepping through idle workers does not lose the place
  // reached among the army or the main structures.
  PlannerRotation rotation = kIdleWorkerTurns;
  switch (command.kind) {
    case Kind::center_group:
    case Kind::last_alert:
      return std::nullopt;
    case Kind::next_idle_worker:
    case Kind::next_idle_military: {
      const bool workers = command.kind == Kind::next_idle_worker;
      rotation = workers ? kIdleWorkerTurns : kIdleArmyTurns;
      for (const GameSnapshot::Unit& u : snapshot.units) {
        // Units off the map are passed over because cells() has no cell for them, and the job
        // would abort at its first stage.
        if (u.owner == snapshot.local_player && u.state == kIdle && u.on_map &&
            (workers ? is_one_of(u.kind, kWorkerKinds) : is_one_of(u.kind, kArmyKinds))) {
          candidates.push_back(u.index);
        }
      }
      break;
    }
    case Kind::main_structure:
      rotation = kMainStructureTurns;
      for (const GameSnapshot::Structure& s : snapshot.structures) {
        if (s.owner == snapshot.local_player && s.type == kMainStructure && !s.cells.empty()) {
          candidates.push_back(s.index);
        }
      }
      break;
  }
  if (candidates.empty()) return std::nullopt;
  // Whatever order the snapshot lists them in, the turns go by index.
  std::sort(candidates.begin(), candidates.end());
  // The starting -1 lies below every index from 0 up, so the first turn takes the lowest
  // candidate.
  const int choice = rotate(candidates, last_[rotation]);
  last_[rotation] = choice;
  return Target{command.kind == Kind::main_structure ? Target::Kind::structure : Target::Kind::unit, choice};
}

std::vector<int> Planner::cells(const Target& target, const GameSnapshot& snapshot) {
  if (target.kind == Target::Kind::structure) {
    for (const GameSnapshot::Structure& s : snapshot.structures) {
      // Ownership is checked again against this snapshot, because the structure may have changed
      // hands since it was chosen.
      if (s.index == target.index) return s.owner == snapshot.local_player ? s.cells : std::vector<int>{};
    }
    return {};
  }
  for (const GameSnapshot::Unit& u : snapshot.units) {
    if (u.index == target.index) {
      if (u.owner == snapshot.local_player && u.on_map) return {u.cell};
      return {};
    }
  }
  return {};
}

Stage Planner::next(const Target& target, const GameSnapshot& snapshot, Progress& progress) {
  const Stage abort{Stage::Kind::abort, {}};
  if (!snapshot.in_mission) return abort;
  const std::vector<int> target_cells = cells(target, snapshot);
  if (target_cells.empty()) return abort;

  if (snapshot.has_selection()) {
    // A selection that is still there after the one right press ends the command, so that it
    // cannot press again and again.
    if (progress.deselected) return abort;
    const std::optional<ScreenPixel> p = snapshot.deselect_pixel();
    if (!p) return abort;
    progress.deselected = true;
    // The session queues a right press together with its release.
    return {Stage::Kind::deliver, {Step::mouse(static_cast<int>(input::Message::RightDown), p->x, p->y)}};
  }
  // The cells are tried in their listed order and the first one with a pixel to click ends the
  // planning, so a structure only partly in view can still be clicked without moving the view.
  for (int cell : target_cells) {
    if (const std::optional<ScreenPixel> p = snapshot.click_pixel(cell)) return {Stage::Kind::finish, click_at(*p)};
  }
  // With both flags set nothing is left to try. A command therefore gets at most two deliver
  // stages, one to deselect and one to recentre, before it finishes or aborts.
  if (progress.recentered) return abort;
  // Aims at the middle entry of the list: entry 2 of four cells, or entry 0 for a unit's single
  // cell.
  const std::optional<ScreenPixel> press = snapshot.minimap_press(target_cells[target_cells.size() / 2]);
  if (!press) return abort;
  progress.recentered = true;
  return {Stage::Kind::deliver, click_at(*press)};
}

}  // namespace ostvar::assistance
