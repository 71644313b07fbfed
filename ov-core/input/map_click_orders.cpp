// What a click on the map orders in the normal mode: over a unit (attack,
// enter, repair, unload), over a structure (choose a depot, infiltrate,
// attack, repair, heal, enter) or over open ground (harvest, mine, pick up,
// move), with the cursor that says so; and the questions about the selected
// units those choices ask.
#include <array>
#include <vector>

#include "input/player_input_internal.hpp"
#include "input/player_orders.hpp"
#include "input/pointer_on_map.hpp"
#include "input/pointer_on_map_internal.hpp"
#include "input/selection_questions.hpp"
#include "services/selection_lists.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "units/bags.hpp"
#include "units/entering.hpp"

namespace ov_core::player_input {

using namespace detail;
using namespace map_pointer;

namespace {

using memory::MemoriaJogo;
namespace mm = memory_map;

// An owner value that counts as neither the player nor an enemy. The turret attacks and the unit
// attack below test for it, so a target of this owner gets no attack order from them.
constexpr u8 kNeutral = 200;
constexpr u16 kModeDepot = 8;  // choosing a depot for the carriers

constexpr u8 kMirrorBit = 0x04;  // in the unit's effects: a mirror unit

// Legacy places of the writes and calls.
namespace site {
constexpr u32 kKeyE = 0x42A76B;
constexpr u32 kFatigue = 0x42A77F;
constexpr u32 kUnload = 0x42AB7D;
// This place is not unique to the depot move: the mining order and the pick-up of a kind 0 sack in
// terrain are given with it too.
constexpr u32 kDepotMove = 0x42AD8E;
// Shared by three orders: the repair of a structure, the move to an unfinished one and the pick-up
// of a kind 1 sack.
constexpr u32 kStructureWork = 0x42AF96;
constexpr u32 kWorkTest = 0x42B375;
constexpr u32 kHarvest = 0x42B486;
constexpr u32 kPickUpMinerals = 0x42B61C;
constexpr u32 kMove = 0x42B82A;
}  // namespace site

Result<std::vector<u16>> living_selection(MemoriaJogo& image, u32 player, u32 at) {
  return selection::living(image, player, at);
}

Status own_cursor(MemoriaJogo& image) {
  OV_ASSIGN(const Counters c, counters(image));
  // The counter modulo 5 cycles through frames 0 to 4; a counter of 12 shows frame 2.
  return Input::cursor(image, shape::kOwn, c.two % 5);
}

Status attack_cursor(MemoriaJogo& image) {
  OV_ASSIGN(const Counters c, counters(image));
  return Input::cursor(image, shape::kAttack, c.two % 6);
}

// The attack of a structure: the attack cursor, and a click attacks it.
Status attack_structure(MemoriaJogo& image, u32 player, u16 s) {
  OV_TRY(attack_cursor(image));
  // The first word tells what the second one numbers: 3 goes with a structure, 1 with a unit, as
  // in the Attack and Enter orders of over_unit.
  return on_click(image, player, OrderTag::Attack, {3, s, 0, 0}, kClickSite, 0, false);
}

// The unload order of a double-clicked first selected unit: (W2, W3) by type,
// or nothing for types that carry nothing.
Status unload(MemoriaJogo& image, u32 player, u16 u) {
  OV_ASSIGN(const u8 type, kind(image, u));
  // A field worker u ends up with the order words {u, 2, 1, 0}. The types are grouped by the pair
  // they need, and the default case returns before any order is given.
  std::array<u32, 2> words{};
  switch (as_unit_type(type)) {
    case UnitType::FieldWorker:
      words = {2, 1};
      break;
    case UnitType::Gatherer:
      words = {2, 0};
      break;
    case UnitType::Builder:
      words = {2, 2};
      break;
    case UnitType::Harvester: {
      OV_ASSIGN(const u32 record, player::unit(image, u));
      // Whether the bag holds resource 1 (code 2).
      OV_ASSIGN(const u32 holds, bags::contains(image, unit::kBag.address(record), 1, 2));
      // A harvester with that resource in its bag unloads like a field worker (2, 1), otherwise
      // like the vehicles (1, 0).
      words = holds != 0 ? std::array<u32, 2>{2, 1} : std::array<u32, 2>{1, 0};
      break;
    }
    case UnitType::Vehicle11:
    case UnitType::Carrier:
    case UnitType::Trapper:
    case UnitType::Vehicle15:
    case UnitType::Airship:
    case UnitType::Balloon:
      words = {1, 0};
      break;
    default:
      return {};
  }
  // The caller has already tested the double click, so the order is given directly instead of
  // through on_click.
  return give(image, player, OrderTag::Unload, {u, words[0], words[1], 0}, site::kUnload);
}

}  // namespace

// --- Units and the selection -------------------------------------------------------------------

Result<u8> kind(MemoriaJogo& image, u16 unit) {
  OV_ASSIGN(const u32 record, player::unit(image, unit));
  return image.get(record, unit::kType);
}

Result<u8> owner(MemoriaJogo& image, u16 unit) {
  OV_ASSIGN(const u32 record, player::unit(image, unit));
  return image.get(record, unit::kOwner);
}

Result<bool> mirror(MemoriaJogo& image, u16 unit) {
  OV_ASSIGN(const u32 record, player::unit(image, unit));
  OV_ASSIGN(const u8 effects, image.get(record, unit::kEffects));
  return (effects & kMirrorBit) != 0;
}

Result<bool> land(MemoriaJogo& image, u32 player) {
  // True when no living selected unit is of type 16 or 17. A single such unit makes the answer
  // false for the whole selection, and an empty list answers true. terrain uses it to decide
  // whether blocked ground forbids the move.
  OV_ASSIGN(const std::vector<u16> units, living_selection(image, player, site::kMove));
  for (const u16 u : units) {
    OV_ASSIGN(const u8 t, kind(image, u));
    if (t == 16 || t == 17) return false;
  }
  return true;
}

Result<bool> can_enter(MemoriaJogo& image, u32 player, u16 unit) {
  // One mirror unit anywhere in the living selection refuses the entry for all of them. The target
  // is examined only after that.
  OV_ASSIGN(const std::vector<u16> units, living_selection(image, player, kClickSite));
  for (const u16 u : units) {
    OV_ASSIGN(const bool m, mirror(image, u));
    if (m) return false;
  }
  OV_ASSIGN(const u8 t, kind(image, unit));
  // Target types 11 to 15 and 17 remain; type 16 lies inside the range but is excluded by hand.
  // The detailed question is then left to the entering module.
  if (t == 16 || t < 11 || t > 17) return false;
  return entering::can_enter(image, static_cast<u8>(player), unit, 1);
}

Result<bool> can_attack(MemoriaJogo& image, u32 player, u32 kind, u32 index) {
  // `kind` follows the order words: over_unit asks with 1 and a unit number, over_structure with 3
  // and a structure number.
  return pages::can_attack(image, player, kind, index);
}
// --- The normal mode ---------------------------------------------------------------------------

Status general(MemoriaJogo& image, u32 player, u16 cell, u32 x, u32 y) {
  // These four states are read once and decide the pass: start a box, leave a running box alone,
  // or go on to whatever lies under the pointer. The hover handlers below are reached only when no
  // box is being dragged.
  OV_ASSIGN(const bool selection, has_selection(image, player));
  OV_ASSIGN(const u16 selected, player::selected_structure(image, player));
  OV_ASSIGN(const bool dragging, byte_set(image, mm::kBoxSelection));
  OV_ASSIGN(const bool held, byte_set(image, mm::kLeftDown));

  // Nothing chosen yet: the button starts a box.
  if (!selection && selected == kNone && !dragging && held) return drag(image, x, y, cell);
  // While a box is being dragged the pass ends here, so neither the E key nor a hovered target can
  // give an order.
  if (dragging) return {};

  // E tires the selection.
  if (selection) {
    OV_ASSIGN(const i32 e, player::key(image, code(VirtualKey::E), site::kKeyE));
    // Bit 15 means the key is held, so the order is repeated on each pass that finds it down.
    // There is no return: the hover below still runs and may give an order of its own.
    if ((e & 0x8000) != 0) OV_TRY(give(image, player, OrderTag::Rest, {0, 0, 0, 0}, site::kFatigue));
  }

  // The order of these tests is the priority: a hovered unit hides a structure, and a structure
  // hides the ground beneath it.
  OV_ASSIGN(const u16 u, image.u16(mm::kUnitHovered));
  if (u != kNone) return over_unit(image, player, u, x, y, cell);
  OV_ASSIGN(const u16 s, image.u16(mm::kStructureHovered));
  if (s != kNone) return over_structure(image, player, s, x, y, cell);
  return terrain(image, player, cell);
}

Status over_unit(MemoriaJogo& image, u32 player, u16 u, u32 x, u32 y, u16 cell) {
  OV_ASSIGN(const u16 mode, input_mode(image));
  // Units are no depots, so in this mode they get neither a cursor nor an order here.
  if (mode == kModeDepot) return {};
  OV_ASSIGN(const u8 u_owner, owner(image, u));
  // This is a default: the enter, repair and turret choices below set their own cursor over it
  // when they apply.
  if (u_owner == player) OV_TRY(own_cursor(image));
  const bool enemy = u_owner != player && u_owner != kNeutral;
  OV_ASSIGN(const bool selection, has_selection(image, player));
  OV_ASSIGN(const Counters c, counters(image));

  // Attack it.
  if (selection) {
    OV_ASSIGN(const bool attackable, can_attack(image, player, 1, u));
    // Returning here keeps an attackable enemy from also being offered for entry.
    if (attackable && enemy) {
      OV_TRY(attack_cursor(image));
      return on_click(image, player, OrderTag::Attack, {1, u, 0, 0}, kClickSite, 0, false);
    }
  }

  // Enter it, or repair a carrier at half its hit points or below.
  if (selection) {
    OV_ASSIGN(const bool enterable, can_enter(image, player, u));
    // can_enter has looked for mirrors among the selected units; this asks the same of the target
    // itself.
    OV_ASSIGN(const bool is_mirror, mirror(image, u));
    if (enterable && !is_mirror) {
      // Repair needs every selected unit to be of type 6; a mixed selection gets the enter order
      // instead.
      OV_ASSIGN(const bool repairers, pages::all_type(image, player, 6));
      bool repair = false;
      if (repairers) {
        OV_ASSIGN(const u32 record, player::unit(image, u));
        OV_ASSIGN(const u16 hp, image.get(record, unit::kHitPoints));
        OV_ASSIGN(const u8 type, image.get(record, unit::kType));
        OV_ASSIGN(const u16 max_hp, image.get(mm::unit_type_record(type), unit_type::kFullHitPoints));
        // The half is rounded down: with 101 full hit points the limit is 50, so a unit at 50 is
        // repaired and one at 51 is entered.
        repair = max_hp / 2u >= hp;
      }
      if (repair) {
        OV_TRY(Input::cursor(image, shape::kRepairUnit, c.three & 1u));
        return on_click(image, player, OrderTag::Repair, {1, u, 0, 0}, kClickSite, 0, false);
      }
      OV_TRY(Input::cursor(image, shape::kEnter, c.three % 3));
      return on_click(image, player, OrderTag::Enter, {1, u, 0, 0}, kClickSite, 0, false);
    }
  }

  // A selected structure that can shoot at it.
  OV_ASSIGN(const u16 selected, player::selected_structure(image, player));
  if (selected != kNone) {
    OV_ASSIGN(const u16 hovered, image.u16(mm::kUnitHovered));
    OV_ASSIGN(const u32 can, turret_can_attack(image, {selected, 1, hovered, 0}));
    OV_ASSIGN(const u8 hovered_owner, owner(image, hovered));
    // Only the low byte of the answer counts as yes or no; the upper bits are masked away. The
    // owner test comes on top, so being able to shoot is not enough.
    if ((can & 0xFFu) != 0 && hovered_owner != player && hovered_owner != kNeutral) {
      OV_TRY(attack_cursor(image));
      return on_click(image, player, OrderTag::Attack, {1, hovered, 0, 0}, kClickSite, 0, false);
    }
  }

  // A double click on the first selected unit unloads it.
  OV_ASSIGN(const bool double_click, byte_set(image, mm::kDoubleClick));
  if (double_click) {
    OV_ASSIGN(const u16 first, player::first(image, player));
    OV_ASSIGN(const bool is_mirror, mirror(image, u));
    // The double click unloads only the unit that heads the selection; on another selected unit it
    // has no effect here. The pass then goes on, so a held button can still start a box.
    if (first == u && !is_mirror) OV_TRY(unload(image, player, u));
  }

  // An own unit: a box starts on it.
  if (u_owner != player) return {};
  OV_TRY(own_cursor(image));
  OV_ASSIGN(const bool held, byte_set(image, mm::kLeftDown));
  if (held) OV_TRY(drag(image, x, y, cell));
  return {};
}

Status over_structure(MemoriaJogo& image, u32 player, u16 s, u32 x, u32 y, u16 cell) {
  OV_ASSIGN(const bool selection, has_selection(image, player));
  OV_ASSIGN(const u16 mode, input_mode(image));
  OV_ASSIGN(const u8 s_owner, structure_owner(image, s));
  OV_ASSIGN(const u8 s_type, structure_type(image, s));
  OV_ASSIGN(const Counters c, counters(image));

  // No unit selected: the selected structure's action, its attack, or a box.
  if (!selection) {
    OV_ASSIGN(const u16 selected, player::selected_structure(image, player));
    OV_ASSIGN(const bool double_click, byte_set(image, mm::kDoubleClick));
    if (s == selected && double_click) {
      // A double click on the structure that is already selected, tested before the attack and the
      // box so that neither takes the click.
      return give(image, player, OrderTag::ReleaseColonist, {s, 0, 0, 0}, kClickSite);
    }
    // Without a selected structure there is nothing that could shoot, so the turret question is
    // skipped.
    if (selected == kNone) return own_structure(image, player, s, x, y, cell);
    OV_ASSIGN(const u32 can, turret_can_attack(image, {selected, 3, s, s}));
    if ((can & 0xFFu) != 0 && s_owner != kNeutral && s_owner != player) return attack_structure(image, player, s);
    return own_structure(image, player, s, x, y, cell);
  }

  // Choosing a depot for the carriers.
  if (mode == kModeDepot) {
    OV_ASSIGN(const bool carriers5, pages::all_type(image, player, 5));
    OV_ASSIGN(const bool carriers7, pages::all_type(image, player, 7));
    OV_ASSIGN(const bool carriers6, pages::all_type(image, player, 6));
    // The depot must be the player's own structure of type 3, and the selection must consist
    // wholly of one of the three carrier types.
    if (s_owner == player && s_type == 3 && (carriers5 || carriers7 || carriers6)) {
      OV_TRY(Input::cursor(image, shape::kDepot, c.three % 3));
      OV_ASSIGN(const bool click, Input::clicked(image));
      if (!click) return {};
      // The click gives no order yet. It stores the target kind (3, a structure) and its number,
      // then switches the input mode to the deposit step, which no longer comes through this
      // branch.
      OV_TRY(image.set_u16(mm::kDepotKind, 3));
      OV_TRY(image.set_u16(mm::kDepotTarget, s));
      OV_TRY(image.set_u16(mm::kInputMode, kModeDeposit));
      // The carrier code is 2 for type 7, 1 for type 5 and 0 for type 6, the case left over after
      // the test above.
      return image.set_u8(mm::kDepotCarrier, carriers7 ? 2 : carriers5 ? 1 : 0);
    }
    OV_TRY(Input::cursor(image, shape::kForbidden, 0));
    // In spite of the forbidden cursor, a click on an unsuitable structure still orders a move to
    // the cell.
    return on_click(image, player, OrderTag::Move, {cell, 0, 0, 0}, site::kDepotMove, cell, true);
  }

  // An enemy's structure.
  OV_ASSIGN(const bool enemy, pages::is_enemy(image, s, player));
  bool hostile = false;
  if (enemy) {
    OV_ASSIGN(const bool neutral, pages::is_neutral(image, s));
    hostile = !neutral;
  }
  if (hostile) {
    OV_ASSIGN(const bool infiltrators, pages::all_type(image, player, 10));
    // Tested before the attack, so a selection made up of type 10 enters structures of types 16
    // and 2 rather than attacking them.
    if ((s_type == 16 || s_type == 2) && infiltrators) {
      OV_TRY(Input::cursor(image, shape::kInfiltrate, c.two & 1u));
      return on_click(image, player, OrderTag::Enter, {3, s, 0, 0}, kClickSite, 0, false);
    }
    OV_ASSIGN(const bool attackable, can_attack(image, player, 3, s));
    if (attackable) return attack_structure(image, player, s);
    // A hostile structure that cannot be attacked ends the pass, so the repair, heal and enter
    // choices below never see one.
    return {};
  }

  // A friendly or neutral structure: repair, heal, enter.
  OV_TRY(own_cursor(image));
  // The first selected unit alone decides about repair, unlike the questions that look at the
  // whole selection. There is one to read, since an empty selection returned above.
  OV_ASSIGN(const u16 first, player::first(image, player));
  OV_ASSIGN(const u8 first_type, kind(image, first));
  OV_ASSIGN(const bool complete, pages::built(image, s));
  OV_ASSIGN(const u32 damage, structure_field(image, s, structure::kDamage.offset, 2));
  // Work is due when the structure is unfinished or damaged: an unfinished one with damage 0
  // qualifies, while a finished one with damage 0 falls through to healing and entering.
  if (first_type == 7 && !(complete && damage == 0)) {
    OV_TRY(Input::cursor(image, shape::kWork, c.two % 6));
    return on_click(image, player, OrderTag::Repair, {3, s, 0, 0}, site::kStructureWork, cell, true);
  }
  OV_ASSIGN(const bool wounded, pages::any_wounded(image, player));
  if (wounded && s_owner == player) {
    bool place = false;
    OV_ASSIGN(const bool troops, pages::all_troops(image, player));
    // Troops heal at type 19 and machines at type 14; a mixed selection matches neither and goes
    // on to the enter question.
    if (troops && s_type == 19) place = true;
    if (!place) {
      OV_ASSIGN(const bool machines, pages::all_machines(image, player));
      place = machines && s_type == 14;
    }
    if (place) {
      OV_ASSIGN(const bool mirrors, pages::carries_mirror(image, player));
      if (!mirrors) {
        // An unfinished healing place stops here with the own cursor, before the enter question
        // could turn the click into a move.
        if (!complete) return {};
        OV_TRY(Input::cursor(image, shape::kWounded, c.two & 1u));
        return on_click(image, player, OrderTag::Heal, {s, 0, 0, 0}, kClickSite, 0, false);
      }
    }
  }
  OV_ASSIGN(const bool may_enter, pages::enter_structure(image, player, s));
  bool mirrors = false;
  if (may_enter) {
    OV_ASSIGN(mirrors, pages::carries_mirror(image, player));
  }
  // Whoever may not enter, or carries a mirror, is treated as if no order were possible: at most a
  // box starts, and only on an own structure.
  if (!may_enter || mirrors) return own_structure(image, player, s, x, y, cell);
  if (!complete) {
    OV_TRY(Input::cursor(image, shape::kForbidden, 0));
    return on_click(image, player, OrderTag::Move, {cell, 0, 0, 0}, site::kStructureWork, cell, true);
  }
  // Type 21 differs only in its nine-frame cursor; the Enter order is the same.
  if (s_type == 21) {
    OV_TRY(Input::cursor(image, shape::kEnterSpecial, c.two % 9));
  } else {
    OV_TRY(Input::cursor(image, shape::kEnter, c.two % 6));
  }
  return on_click(image, player, OrderTag::Enter, {3, s, 0, 0}, kClickSite, 0, false);
}

Status own_structure(MemoriaJogo& image, u32 player, u16 s, u32 x, u32 y, u16 cell) {
  OV_ASSIGN(const u8 s_owner, structure_owner(image, s));
  if (s_owner != player) return {};
  OV_TRY(own_cursor(image));
  OV_ASSIGN(const bool held, byte_set(image, mm::kLeftDown));
  if (held) OV_TRY(drag(image, x, y, cell));
  return {};
}

Status terrain(MemoriaJogo& image, u32 player, u16 cell) {
  OV_ASSIGN(const bool selection, has_selection(image, player));
  if (!selection) return {};
  OV_ASSIGN(const u16 mode, input_mode(image));
  OV_ASSIGN(const Counters c, counters(image));
  OV_ASSIGN(const u8 sk, sack_kind(image, cell));
  OV_ASSIGN(const bool is_field, field(image, cell));
  OV_ASSIGN(const bool is_mine, mine(image, cell));
  // Asks whether the selection suits a kind of work: 1 for fields and kind 1 sacks, 2 for mines
  // and kind 2 sacks, 0 for kind 0 sacks. Where it does not, the code falls through to the next
  // choice and in the end to a plain move.
  auto work = [&](u8 work_kind) -> Result<bool> {
    return player_orders::selection_fits_work(image, static_cast<u8>(player), work_kind, site::kWorkTest);
  };
  auto work_cursor = [&]() { return Input::cursor(image, shape::kWork, c.two % 6); };

  // Harvest a field, or pick up a sack of kind 1.
  if (is_field || sk == 1) {
    OV_ASSIGN(const bool fits, work(1));
    if (fits) {
      // The target code passed on is 1 for a field, 0 for a mine and 2 for a sack, followed by the
      // kind of work. On a cell with both, the field or mine wins over the sack.
      if (mode == kModeDepot) return arm_deposit(image, cell, is_field ? 1 : 2, 1);
      OV_TRY(work_cursor());
      if (is_field) return on_click(image, player, OrderTag::Harvest, {cell, 0, 0, 0}, site::kHarvest, cell, true);
      return on_click(image, player, OrderTag::PickUp, {cell, 0, 0, 0}, site::kStructureWork, cell, true);
    }
  }
  // Mine, or pick up a sack of kind 2.
  if (is_mine || sk == 2) {
    OV_ASSIGN(const bool fits, work(2));
    if (fits) {
      if (mode == kModeDepot) return arm_deposit(image, cell, is_mine ? 0 : 2, 2);
      OV_TRY(work_cursor());
      // 0xFF stands for no sack. A sack on a mine cell is picked up before mining starts, whereas
      // on a field the harvest comes first.
      if (sk != 0xFF) {
        return on_click(image, player, OrderTag::PickUp, {cell, 0, 0, 0}, site::kPickUpMinerals, cell, true);
      }
      // The mining order goes to the local player's slot.
      OV_ASSIGN(const u8 local, image.u8(mm::kLocalPlayer));
      return on_click(image, local, OrderTag::Mine, {cell, 0, 0, 0}, site::kDepotMove, cell, true);
    }
  }
  // Pick up a sack of kind 0.
  if (sk == 0) {
    OV_ASSIGN(const bool fits, work(0));
    if (fits) {
      if (mode == kModeDepot) return arm_deposit(image, cell, 2, 0);
      OV_TRY(work_cursor());
      return on_click(image, player, OrderTag::PickUp, {cell, 0, 0, 0}, site::kDepotMove, cell, true);
    }
  }
  // In depot mode the pass must end here, or a click on unsuitable ground would become a move
  // order.
  if (mode == kModeDepot) return Input::cursor(image, shape::kForbidden, 0);

  // Ground the selection cannot walk on.
  OV_ASSIGN(const bool seen, lit(image, cell, player));
  // A lit cell is tested for collisions, an unlit one for obstacles. Either way, blocked ground is
  // forbidden only if land finds no unit of type 16 or 17.
  bool forbidden = false;
  if (seen) {
    OV_ASSIGN(const bool blocked, collision(image, cell));
    if (blocked) {
      OV_ASSIGN(forbidden, land(image, player));
    }
  } else {
    OV_ASSIGN(const bool blocked, obstacle(image, cell));
    if (blocked) {
      OV_ASSIGN(forbidden, land(image, player));
    }
  }
  // Here the forbidden cursor is final: no click is read, so no order is given.
  if (forbidden) return Input::cursor(image, shape::kForbidden, 0);

  // Move there.
  OV_TRY(Input::cursor(image, shape::kMove, c.two & 7u));
  return on_click(image, player, OrderTag::Move, {cell, 0, 0, 0}, site::kMove, cell, true);
}

}  // namespace ov_core::player_input
