/*
 * Handles the pointer over the map in its special input modes: attacking, selling, laying traps,
 * spying, extending a group and aiming the nova. A handler checks whether the target and the
 * selection allow the action, shows the result through the cursor, and puts an order into the
 * player's slot once the mouse button, or for the nova also a countdown, confirms it. Nothing is
 * kept here between calls: mode, armed value, hovered unit and structure, and countdown all live
 * in the memory image. Two further functions tell from the selected units' work lists whether more
 * traps or wall pieces can be queued.
 */
#include "input/pointer_modes.hpp"

#include <array>
#include <vector>

#include "input/order_queue_steps.hpp"
#include "input/player_input.hpp"
#include "input/player_input_internal.hpp"
#include "input/pointer_on_map.hpp"
#include "input/selection_questions.hpp"
#include "services/selection_lists.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"

namespace ov_core::player_input {

using namespace detail;

namespace {

using memory::MemoriaJogo;
namespace mm = memory_map;

constexpr u8 kNoArmedValue = 0xFF;

// The spy action that steals from a laboratory; the other actions act on a cave.
constexpr u32 kSpyActionOnLaboratory = 3;

constexpr u16 kFullWorkList = 10;
constexpr u32 kTickMask = 0x1F;  // the nova countdown steps every 32 ticks

// Legacy places of the writes and calls.
namespace site {
constexpr u32 kAttackByStructure = 0x42A52C;
constexpr u32 kAttack = 0x42A5E6;
constexpr u32 kSell = 0x42A6A3;
constexpr u32 kSellDeselect = 0x42A6AA;
constexpr u32 kSpy = 0x429F2B;
constexpr u32 kNova = 0x42A0E3;
}  // namespace site

Result<u32> counter(const MemoriaJogo& image, u32 address) { return image.u32(address); }

Result<bool> clicked(const MemoriaJogo& image) { return Input::clicked(image); }

// The first selected unit, kept for the panel.
Result<u16> first_for_panel(MemoriaJogo& image, u32 player) {
  // With no unit selected this is kNone, which is stored for the panel as well and which the
  // callers test for.
  OV_ASSIGN(const u16 f, player::first(image, player));
  OV_TRY(image.set_u16(mm::kPanelFirstUnit, f));
  return f;
}

// Ends the trap or spy mode: the box, the armed value and the mode go, and
// the panel's icons are computed again.
Status leave_mode(MemoriaJogo& image) {
  OV_TRY(image.set_u8(mm::kBoxSelection, 0));
  OV_TRY(image.set_u8(mm::kArmedValue, kNoArmedValue));
  OV_TRY(image.set_u16(mm::kInputMode, mode::kNormal));
  return image.set_u8(mm::kPanelRedraw, kRedrawIcons);
}

// The bound also refuses kNone, 0xFFFF, so a missing structure cannot be read as a record.
Result<u8> structure_byte(const MemoriaJogo& image, u16 s, u32 offset) {
  // Structure indices come from the unit map's 10-bit field (up to 1,023);
  // the table holds 1,000.
  if (s >= mm::kStructureSlots) return unported("structure index past the structure table", kClickSite);
  OV_ASSIGN(const u32 record, mm::structure_record(s));
  return image.u8(record + offset);
}

// The units of the player's selection that are alive, the player's own and of `type`.
Result<std::vector<u32>> own_of_type(MemoriaJogo& image, u32 player, u8 type) {
  // The result holds record addresses, not unit numbers, so callers read fields from it without
  // another lookup.
  OV_ASSIGN(const std::vector<u16> units, selection::living(image, player, kClickSite));
  std::vector<u32> records;
  for (const u16 u : units) {
    OV_ASSIGN(const u32 record, player::unit(image, u));
    OV_ASSIGN(const u8 owner, image.get(record, unit::kOwner));
    OV_ASSIGN(const u8 t, image.get(record, unit::kType));
    // The owner field is one byte, so the player is compared by its low byte too.
    if (owner == (player & 0xFFu) && t == type) records.push_back(record);
  }
  return records;
}

}  // namespace

Status attack_mode(MemoriaJogo& image, u32 player, u32 kind, u32 index) {
  // A selected structure takes precedence: the units are asked only when there is none. The
  // panel's first unit is written in both cases.
  OV_ASSIGN(const u16 s, player::selected_structure(image, player));
  OV_ASSIGN(const u16 f, first_for_panel(image, player));
  OV_ASSIGN(const u32 two, counter(image, mm::kFrameCounter2));

  if (s == kNone) {
    // With nothing selected at all the cursor stays as it was.
    if (f == kNone) return {};
    OV_ASSIGN(const bool can, can_attack(image, player, kind, index));
    if (!can) {
      // The attack is offered anyway when `index`, read as a unit, is of the
      // saboteurs' type. A cell or structure number past the unit table names
      // no unit at all, so it never is.
      bool saboteur = false;
      if (index < mm::kUnitSlots) {
        OV_ASSIGN(const u32 record, player::unit(image, index));
        OV_ASSIGN(const u8 t, image.get(record, unit::kType));
        saboteur = as_unit_type(t) == UnitType::Envoy;
      }
      if (!saboteur) return Input::cursor(image, shape::kForbidden, 0);
    }
    // The remainder runs the cursor's last argument through 0 to 5; a counter of 13 gives 1.
    OV_TRY(Input::cursor(image, shape::kAttack, two % 6));
    OV_ASSIGN(const bool click, clicked(image));
    if (!click) return {};
    OV_TRY(give(image, player, OrderTag::Attack, {kind, index, 0, 0}, site::kAttack));
    // Reached only after the order was accepted; without a click, or when `give` fails, the attack
    // mode stays on.
    return image.set_u16(mm::kInputMode, mode::kNormal);
  }

  // The target index fills both ebx and ecx. Only the low byte of the answer counts, so an eax of
  // 0x100 still means no.
  OV_ASSIGN(const u32 answer, turret_can_attack(image, {s, kind, index, index}));
  if ((answer & 0xFFu) == 0) return Input::cursor(image, shape::kForbidden, 0);
  OV_TRY(Input::cursor(image, shape::kAttack, two % 6));
  OV_ASSIGN(const bool click, clicked(image));
  if (!click) return {};
  OV_TRY(give(image, player, OrderTag::Attack, {kind, index, 0, 0}, site::kAttackByStructure));
  return image.set_u16(mm::kInputMode, mode::kNormal);
}

Status sell_mode(MemoriaJogo& image, u32 player, u16 cell) {
  OV_ASSIGN(const u32 unit_map, image.u32(mm::kUnitMap));
  // The map has two bytes for each cell. Bit 15 marks a structure and bits 5 to 14 hold its index:
  // 0x8C80 is structure 100.
  OV_ASSIGN(const u16 w, image.u16(unit_map + 2u * cell));
  const bool structure = (w & 0x8000u) != 0;
  const u16 s = structure ? static_cast<u16>((w >> 5) & 0x3FFu) : kNone;
  OV_TRY(image.set_u16(mm::kStructureHovered, s));
  // Forbidden is set first, so each early return below leaves it showing; only an own, sellable
  // structure replaces it.
  OV_TRY(Input::cursor(image, shape::kForbidden, 0));
  if (!structure) return {};
  OV_ASSIGN(const u8 owner, structure_byte(image, s, structure::kOwner.offset));
  if (owner != (player & 0xFFu)) return {};
  OV_ASSIGN(const bool sellable, pages::may_sell(image, s));
  if (!sellable) return {};

  OV_ASSIGN(const u32 two, counter(image, mm::kFrameCounter2));
  OV_TRY(Input::cursor(image, shape::kSell, two % 6));
  OV_ASSIGN(const bool click, clicked(image));
  if (!click) return {};
  OV_TRY(give(image, player, OrderTag::Sell, {s, 0, 0, 0}, site::kSell));
  // The input mode is not written here, so after one sale the pointer can go on to the next
  // structure.
  return selection::set_selected_structure(image, static_cast<u8>(player), selection::kNoStructure,
                                           site::kSellDeselect);
}

Status trap_mode(MemoriaJogo& image, u32 player, u16 cell) {
  OV_ASSIGN(const u16 f, first_for_panel(image, player));
  if (f != kNone) {
    OV_ASSIGN(const u8 t, kind(image, f));
    // The mode lasts only while the first selected unit is a Trapper and bombs_spent says no;
    // every other case falls through to leave_mode. A click gives an order without ending the
    // mode, which a later pass does once the stock is used up.
    if (as_unit_type(t) == UnitType::Trapper) {
      OV_ASSIGN(const bool spent, bombs_spent(image, player));
      if (!spent) {
        OV_ASSIGN(const u32 three, counter(image, mm::kFrameCounter3));
        OV_TRY(Input::cursor(image, shape::kTrap, three % 3));
        OV_ASSIGN(const bool click, clicked(image));
        if (click) OV_TRY(give(image, player, OrderTag::LayTrap, {cell, 0, 0, 0}, kClickSite));
        return {};
      }
    }
  }
  return leave_mode(image);
}

Status spy_mode(MemoriaJogo& image, u32 player) {
  OV_ASSIGN(const u16 f, first_for_panel(image, player));
  bool spies = false;
  if (f != kNone) {
    // all_type is asked only when a unit is selected, so an empty selection leaves `spies` false
    // and ends the mode.
    OV_ASSIGN(spies, pages::all_type(image, player, to_u8(UnitType::Spy)));
  }
  if (!spies) return leave_mode(image);

  OV_TRY(Input::cursor(image, shape::kForbidden, 0));
  // The hovered structure is read, not worked out here, so it must already be current when this
  // handler runs.
  OV_ASSIGN(const u16 s, image.u16(mm::kStructureHovered));
  if (s == kNone) return {};
  OV_ASSIGN(const u8 action, image.u8(mm::kSpyAction));
  OV_ASSIGN(const u8 type, structure_byte(image, s, structure::kType.offset));
  // Action 3 wants a laboratory under the pointer; any other value, such as 1, wants a cave. Over
  // another type the forbidden cursor stays.
  const StructureType wanted = action == kSpyActionOnLaboratory ? StructureType::Laboratory : StructureType::Cave;
  if (as_structure_type(type) != wanted) return {};

  OV_ASSIGN(const u32 two, counter(image, mm::kFrameCounter2));
  OV_TRY(Input::cursor(image, shape::kSpy, two % 3));
  OV_ASSIGN(const bool click, clicked(image));
  if (!click) return {};
  // The whole structure index goes with the order.
  return give(image, player, OrderTag::Steal, {3, s, action, 0}, site::kSpy);
}

Status group_mode(MemoriaJogo& image, u32 player, u16 cell) {
  OV_ASSIGN(const u16 u, image.u16(mm::kUnitHovered));
  OV_ASSIGN(const u32 two, counter(image, mm::kFrameCounter2));

  // A unit: added to the selection when it may be selected. The release
  // alone adds it, whether or not the press was seen.
  if (u != kNone) {
    OV_ASSIGN(const bool selectable, selection::selectable(image, u));
    // A hovered unit that may not be selected ends the call; its cell is not treated as open
    // ground.
    if (!selectable) return {};
    OV_TRY(Input::cursor(image, shape::kOwn, two % 5));
    OV_ASSIGN(const u8 released, image.u8(mm::kLeftReleased));
    if (released == 0) return {};
    return give(image, player, OrderTag::AddUnit, {u, 0, 0, 0}, kClickSite);
  }

  // Open ground, under the order-queue rule: a further destination.
  if (!order_queue::enabled(image)) return {};
  OV_ASSIGN(const u16 n, player::count(image, player));
  if (n == 0) return {};
  OV_ASSIGN(const u16 s, image.u16(mm::kStructureHovered));
  if (s != kNone) return {};
  OV_ASSIGN(const bool seen, lit(image, cell, player));
  // A lit cell is judged by `collision`, any other by `obstacle`. A blocked cell is refused only
  // if `land` answers true; otherwise the destination is offered all the same.
  OV_ASSIGN(const bool blocked, seen ? collision(image, cell) : obstacle(image, cell));
  if (blocked) {
    OV_ASSIGN(const bool walkers, land(image, player));
    if (walkers) return Input::cursor(image, shape::kForbidden, 0);
  }
  OV_TRY(Input::cursor(image, shape::kMove, two % 8));
  OV_ASSIGN(const bool click, clicked(image));
  if (!click) return {};
  return give(image, player, OrderTag::Queue, {cell, 0, 0, 0}, kClickSite);
}

Status nova_mode(MemoriaJogo& image, u32 player, u16 cell) {
  OV_ASSIGN(const u32 two, counter(image, mm::kFrameCounter2));
  OV_TRY(Input::cursor(image, shape::kNova, two % 8));
  OV_ASSIGN(const u32 ticks, counter(image, mm::kFrameCounter));
  OV_ASSIGN(u16 countdown, image.u16(mm::kNovaCountdown));
  // True when the low five bits are 0: at tick 64 the countdown steps, at 65 to 95 it does not.
  if ((ticks & kTickMask) == 0) {
    // Legacy behaviour: a countdown already at 0 wraps to 0xFFFF here.
    countdown = static_cast<u16>(countdown - 1);
    OV_TRY(image.set_u16(mm::kNovaCountdown, countdown));
  }
  OV_ASSIGN(const u8 held, image.u8(mm::kLeftDown));
  // Either the held button or a countdown at 0 fires. A countdown of 1 at tick 96 drops to 0 above
  // and gives the order with no button pressed.
  if (held == 0 && countdown != 0) return {};

  OV_TRY(give(image, player, OrderTag::Nova, {cell, 0, 0, 0}, site::kNova));
  OV_TRY(image.set_u16(mm::kInputMode, mode::kNormal));
  OV_TRY(image.set_u8(mm::kArmedValue, kNoArmedValue));
  // A button press can fire with time left, so the rest of the countdown is cleared here.
  OV_TRY(image.set_u16(mm::kNovaCountdown, 0));
  return image.set_u8(mm::kPanelRedraw, kRedrawIcons);
}

// One Trapper is enough for a yes, even if others still have stock; with none selected the answer
// is no.
Result<bool> bombs_spent(MemoriaJogo& image, u32 player) {
  OV_ASSIGN(const std::vector<u32> layers, own_of_type(image, player, to_u8(UnitType::Trapper)));
  for (const u32 record : layers) {
    OV_ASSIGN(const u16 queued, image.get(record, unit::kQueued));
    if (queued == kFullWorkList) return true;
    OV_ASSIGN(const u8 state, image.get(record, unit::kState));
    OV_ASSIGN(const u8 stock, image.get(record, unit::kCharge));
    // The trap being laid counts beside the queued ones: 2 queued plus 1 in progress reaches a
    // stock of 3, but not of 4. A stock of 0 is spent at once.
    const u32 counted = u32{queued} + (as_unit_state(state) == UnitState::LayingTraps ? 1u : 0u);
    if (counted >= stock) return true;
  }
  return false;
}

// Unlike bombs_spent, only the length of the work list matters: the answer is yes as soon as one
// of the player's living selected Builders has 10 entries queued, and no when there is no Builder.
Result<bool> wall_complete(MemoriaJogo& image, u32 player) {
  OV_ASSIGN(const std::vector<u32> builders, own_of_type(image, player, to_u8(UnitType::Builder)));
  for (const u32 record : builders) {
    OV_ASSIGN(const u16 queued, image.get(record, unit::kQueued));
    if (queued == kFullWorkList) return true;
  }
  return false;
}

}  // namespace ov_core::player_input
