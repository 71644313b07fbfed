// ProcessInputGame: a player's order slot carried out and cleared.
#include "economy/alliance_answers.hpp"
#include "economy/market.hpp"
#include "input/order_queue_steps.hpp"
#include "input/player_orders_internal.hpp"
#include "input/player_screens.hpp"
#include "services/core_routines.hpp"
#include "spells/spell_orders.hpp"
#include "state/codes.hpp"
#include "state/player.hpp"
#include "state/player_records.hpp"
#include "state/unit_record.hpp"
#include "structures/turret_orders.hpp"
#include "units/eating.hpp"
#include "units/entering.hpp"
#include "units/recruitment.hpp"
#include "units/selection_groups.hpp"
#include "units/spy.hpp"
#include "units/traps.hpp"
#include "units/unloading.hpp"

namespace ov_core::player_orders {

using namespace detail;

namespace {

constexpr u32 kHandledTags = 40;  // tags 0 to 39 have a handler in the legacy table

// One order as process read it from the image; execute works on this copy, and the slot itself is
// cleared only afterwards. record[0] repeats the tag, which makes w(1) to w(4) match the slot's
// word numbers.
struct Slot {
  u32 address = 0;
  u32 player = 0;
  u32 tag = 0;
  std::array<u32, 5> record{};  // tag, words 1 to 4
  u32 handler = 0;
  u32 w(std::size_t i) const { return record[i]; }
  // Keeps the low byte only: 0x0105 becomes 5. A word that can pass 255 has to be read with w
  // instead.
  u8 low(std::size_t i) const { return static_cast<u8>(record[i]); }
};

// The depot that harvesters, miners, transporters and cave unloaders deliver to.
Status depot(MemoriaJogo& m, const Slot& s) {
  // Words 2 to 4 belong to this step; the orders that call it use word 1 for their own target, so
  // one slot carries both.
  return depot_selection(m, static_cast<u8>(s.player), s.low(2), static_cast<u16>(s.w(3)), s.low(4), site::kDepot);
}

// The selection is replaced: no structure stays selected.
Status clear_selection(MemoriaJogo& m, const Slot& s) {
  OV_TRY(deselect(m, static_cast<u8>(s.player)));
  return set_selected_structure(m, static_cast<u8>(s.player), kNoStructure);
}

// Hands the order to its subsystem by tag. The slot's words are 16 bits wide, so the casts to u16
// lose nothing. An error from one step ends the order there, with the earlier steps already done.
Status execute(MemoriaJogo& m, const Slot& s) {
  const u32 p = s.player;
  const u8 p8 = static_cast<u8>(p);
  switch (as_order_tag(static_cast<u16>(s.tag))) {
    case OrderTag::None:
      // Tag 0 still looks up entry 0 of the handler table; an empty slot passes only if that entry
      // is the no-handler address.
      if (s.handler != memory_map::kOrderNoHandler) return unported("ProcessInputGame tag", s.handler);
      return {};
    case OrderTag::SelectBox:
      OV_TRY(clear_selection(m, s));
      return select(m, p8, static_cast<u16>(s.w(1)), static_cast<u16>(s.w(2)));
    case OrderTag::SelectStructure:
      OV_TRY(clear_selection(m, s));
      // The record is not used: the call stands for its status alone, and by now the old selection
      // is already gone.
      OV_TRY(structure_record(s.w(1), s.handler));
      return select_structure(m, static_cast<u16>(s.w(1)));
    case OrderTag::Deselect:
      return clear_selection(m, s);
    case OrderTag::Build:
      return build_selection(m, p8, s.low(1), static_cast<u16>(s.w(2)), site::kBuild);
    case OrderTag::Move:
      return move_selection(m, p8, static_cast<u16>(s.w(1)), site::kMove);
    case OrderTag::Mine:
      OV_TRY(mine_selection(m, p8, static_cast<u16>(s.w(1)), site::kMine));
      return depot(m, s);
    case OrderTag::Harvest:
      OV_TRY(harvest_selection(m, p8, static_cast<u16>(s.w(1)), site::kHarvest));
      return depot(m, s);
    case OrderTag::Transport:
      OV_TRY(transport_selection(m, p8, static_cast<u16>(s.w(1)), site::kTransport));
      return depot(m, s);
    case OrderTag::Unload:
      // Word 1 the carrier, word 2 what it puts down (1 its troops, 2 a
      // resource), word 3 the resource kind.
      return unloading::depose(m, static_cast<u16>(s.w(1)), s.w(2), s.low(3));
    case OrderTag::Sell:
      return sell_building(m, static_cast<u16>(s.w(1)), p8);
    // The group digit is word 1.
    case OrderTag::StoreGroup:
      return selection_groups::store(m, p8, s.low(1));
    case OrderTag::RecallGroup:
      // The structure selection and the old units are cleared before the restore, so the group
      // replaces the selection instead of joining it.
      OV_TRY(set_selected_structure(m, p8, kNoStructure));
      OV_TRY(deselect(m, p8));
      return selection_groups::restore(m, p8, s.low(1));
    case OrderTag::Menu: {
      OV_ASSIGN(const u8 local, local_player(m));
      // Another player's menu order succeeds without doing anything here, so its slot is still
      // cleared.
      if (p != local) return {};
      OV_TRY(player_screens::in_game_menu(m, p8, "ProcessInputGame in-game menu", s.handler));
      return {};
    }
    case OrderTag::Attack: {
      OV_ASSIGN(const u16 selected, player::selected_structure(m, p));
      // The structure selection decides who attacks: with kNoStructure the units do, otherwise the
      // order goes to the turret code, whatever units are selected.
      if (selected == kNoStructure) return attack_selection(m, p8, s.low(1), static_cast<u16>(s.w(2)), site::kAttack);
      // The selected turret takes the target.
      state::Registers r;
      // Arguments for init_attack: eax the player, edx the low byte of word 1, ebx word 2; the
      // units' branch passes the same two words.
      r.eax = p;
      r.edx = s.low(1);
      r.ebx = s.w(2);
      OV_TRY(turret_orders::init_attack(m, r));
      return {};
    }
    case OrderTag::Upgrade:
      return upgrade_selected(m, p8);
    case OrderTag::Enter:
      // Word 1 picks the way in: 1 boards, 3 enters, and other values succeed with no effect. Word
      // 2 is the target in both.
      if (s.w(1) == 1) return select_board(m, p8, static_cast<u16>(s.w(2)));
      if (s.w(1) == 3) return entering::select_enter(m, p8, static_cast<u16>(s.w(2)), s.handler);
      return {};
    case OrderTag::Recruit:
      OV_TRY(recruitment::init(m, s.low(1), p8));
      return {};
    case OrderTag::PickUp:
      return pick_up_selection(m, p8, static_cast<u16>(s.w(1)), site::kPickUp);
    case OrderTag::CaveUnload:
      OV_TRY(eating::select_unload(m, p8, static_cast<u16>(s.w(1)), site::kCaveUnload));
      return depot(m, s);
    case OrderTag::Repair:
      // The target is the whole word 2: cut to its low byte it would name
      // another structure or unit from index 256 on.
      return repair_select(m, p8, s.low(1), static_cast<u16>(s.w(2)));
    case OrderTag::Heal: {
      // Only living units are tested for wounds.
      OV_ASSIGN(const std::vector<u16> units, entries(m, p, s.handler));
      for (const u16 u : units) {
        OV_ASSIGN(const bool living, player::alive(m, u));
        if (!living) continue;
        OV_ASSIGN(const u32 record, unit_record(m, u));
        OV_ASSIGN(const bool hurt, core_routines::wounded(m, record));
        if (hurt) OV_TRY(entering::set_enter(m, u, static_cast<u16>(s.w(1)), s.handler));
      }
      return {};
    }
    case OrderTag::Cast:
      return spell_orders::cast_by_selection(m, p8, s.low(1), s.low(2), static_cast<u16>(s.w(3)));
    case OrderTag::Exchange:
    case OrderTag::CancelDeal:
    case OrderTag::HandOver:
    case OrderTag::PlaceItem:
    case OrderTag::TakeBackOffer:
    case OrderTag::TakeBackDemand:
    case OrderTag::Ally:
    case OrderTag::MarketNothing:
    case OrderTag::TableSide:
      return market::order(m, p, as_order_tag(static_cast<u16>(s.tag)), s.w(1), s.w(2));
    case OrderTag::LayTrap: {
      // Only the player's own living trappers lay traps.
      OV_ASSIGN(const std::vector<u16> units, entries(m, p, s.handler));
      for (const u16 u : units) {
        OV_ASSIGN(const bool living, player::alive(m, u));
        if (!living) continue;
        OV_ASSIGN(const u8 owner, unit_u8(m, u, unit::kOwner));
        OV_ASSIGN(const u8 type, unit_u8(m, u, unit::kType));
        if (owner == p && as_unit_type(type) == UnitType::Trapper)
          OV_TRY(traps::set_trap(m, u, static_cast<u16>(s.w(1))));
      }
      return {};
    }
    case OrderTag::ReleaseColonist: {
      OV_ASSIGN(const u16 selected, player::selected_structure(m, p));
      OV_TRY(recruitment::retire_colonist(m, selected));
      return {};
    }
    case OrderTag::Steal:
      // The target structure is the whole word 2: cut to its low byte it
      // would name another structure from index 256 on.
      OV_TRY(structure_record(s.w(2), s.handler));
      return spy::send_to_steal(m, p8, static_cast<u16>(s.w(2)), s.low(3));
    case OrderTag::Learn:
      return spell_orders::start_learning(m, p8, s.low(1));
    case OrderTag::AddUnit:
      // Only the structure selection is cleared; without a deselect the units already selected
      // stay, and the new one is appended to them.
      OV_TRY(set_selected_structure(m, p8, kNoStructure));
      return append(m, static_cast<u16>(s.w(1)), p8, true);
    case OrderTag::Rest:
      return spy::fatigue_select(m, p8, s.handler);
    case OrderTag::AllianceAnswer:
      return alliance_answers::accept_alliance(m, s.low(1), s.low(2));
    case OrderTag::Nova:
      return spy::launch_nova(m, p8, static_cast<u16>(s.w(1)));
    case OrderTag::Queue:
      // With the rule off this tag does nothing and succeeds; the test keeps order from reporting
      // it as unported, which would stop process before the slot is cleared.
      if (!order_queue::enabled(m)) return {};
      return order_queue::order(m, p, s.w(1));
    // An unknown tag counts as done, so process clears it rather than meeting it again on the next
    // call.
    default:
      return {};
  }
}

}  // namespace

// Carries out one slot in a fixed order: read, log, drop replaced queues, execute, clear. An error
// on the way returns before the clearing, so the order then stays in the slot. On success the
// result is the slot address read last.
Result<u32> process(MemoriaJogo& m, u32 player) {
  // Only the low byte counts: 258 is taken as player 2.
  const u32 p = player & 0xFF;
  // Players 0 to 3 give orders; the slots of others lead to no selection.
  if (p >= kPlayers) return unported("ProcessInputGame player above 3", site::kOrderLog);
  Slot s;
  s.player = p;
  // The slot table holds an address per player, four bytes apart: player 2's is at kOrderSlots +
  // 8.
  OV_ASSIGN(s.address, m.u32(memory_map::kOrderSlots + 4 * p));
  OV_ASSIGN(const u16 tag, m.get(s.address, order_slot::kTag));
  s.record[0] = tag;
  for (u32 i = 0; i < order_slot::kWords.kCount; ++i) {
    OV_ASSIGN(const u16 word, m.get(s.address, order_slot::kWords, i));
    s.record[1 + i] = word;
  }
  s.tag = s.record[0];
  s.handler = memory_map::kOrderNoHandler;
  // The table has 40 entries, so the queue order, tag 40, must not index it and keeps the
  // no-handler address.
  if (s.tag < kHandledTags) {
    OV_ASSIGN(s.handler, m.u32(memory_map::kOrderHandlers + 4 * s.tag));
  }
  if (s.tag != 0) {
    // The log takes the slot as three words: tag and word 1, words 2 and 3,
    // word 4.
    const u32 first = s.record[0] | s.record[1] << 16;
    const u32 second = s.record[2] | s.record[3] << 16;
    player::event(m, player::event_kind::kOrderSlot, site::kOrderLog,
                  {p, s.tag, first, second, s.record[4], s.handler});
  }
  // Must come before execute: it drops lists by the current selection, which execute may change.
  OV_TRY(order_queue::replaced(m, p, s.tag, s.record));
  OV_TRY(execute(m, s));
  // The slot cleared, its address read again before each field.
  auto slot_address = [&] { return m.u32(memory_map::kOrderSlots + 4 * p); };
  OV_ASSIGN(u32 slot, slot_address());
  OV_TRY(m.put(slot, order_slot::kTag, 0));
  for (u32 i = 0; i < order_slot::kWords.kCount; ++i) {
    OV_ASSIGN(slot, slot_address());
    OV_TRY(m.put(slot, order_slot::kWords, i, 0));
  }
  return slot;
}

}  // namespace ov_core::player_orders
