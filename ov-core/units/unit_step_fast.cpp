// The unit step's fast path: what unit_step.cpp's plain rule does, with each
// unit's record read through one view of the unit table kept across the
// step's own writes, the counters added in place, the unit table's address
// read again only when a write may have moved it, and the message test, the
// automatic attack and the state switch not called when their first test
// would stop them.
#include <optional>

#include "combat/death.hpp"
#include "economy/economy_routines.hpp"
#include "services/ai_messages.hpp"
#include "services/core_routines.hpp"
#include "services/requests.hpp"
#include "services/unit_voices.hpp"
#include "spells/spell_queries.hpp"
#include "state/codes.hpp"
#include "state/counts_in_place.hpp"
#include "state/memory_map.hpp"
#include "state/record_field.hpp"
#include "state/record_reader.hpp"
#include "state/unit_record.hpp"
#include "units/hunger.hpp"
#include "units/machine_step.hpp"
#include "units/unit_step.hpp"
#include "util/arith.hpp"
#include "util/bytes.hpp"

namespace ov_core::unit_step {

using arith::low16;

// --- Unit loop ----------------------------------------------------------------------------

namespace {

// The counters the unit loop rewrites lie in one stretch of the globals:
// from the living units per owner to the end of the per-type row of owner 3.
constexpr u32 kCountersFirst = memory_map::kUnitsPerOwner;
constexpr u32 kCountersEnd = memory_map::kUnitsPerPlayerType + addr::kLivingByTypeStride * 4;
constexpr u32 kCountersSize = kCountersEnd - kCountersFirst;
static_assert(memory_map::kOtherLiving >= kCountersFirst + 2 * 5 && memory_map::kOtherLiving + 2 < kCountersEnd &&
              memory_map::kLocalLivingUnits + 2 < kCountersEnd && memory_map::kUnitsPerPlayerType < kCountersEnd);
// The counters written lie apart from the unit table's address, between the
// per-owner counters and the living units.
static_assert(kCountersFirst + 2 * 5 <= memory_map::kUnitTablePtr &&
              memory_map::kUnitTablePtr + 4 <= memory_map::kOtherLiving);

// The loop's counts go into the counters' bytes in place. Every count
// still reaches the image before the unit is stepped, as each unit's step
// may read them.
using Counters = memory::CountsInPlace<u16>;

// The fields of a unit record, read through one view kept across writes.
using LiveUnit = record::Live<unit::kSize>;

// The step of unit `u` (below kUnitSlots), `fields` the view of the record
// the table gives it now.
Result<u32> step_unit(MemoriaJogo& mem, u32 u, LiveUnit& fields);

}  // namespace

Result<u32> unit_loop(MemoriaJogo& mem) {
  if (mem.plain_rules()) return unit_loop_plain(mem);
  // The counters' bytes logged once for the whole loop.
  mem.log_once(kCountersFirst, kCountersSize);
  Counters counters(mem, kCountersFirst, kCountersSize);
  OV_TRY(clear_counters(mem));

  // The local player's number, read through a view kept across the steps.
  record::Live<1> local_player(mem, memory_map::kLocalPlayer);
  constexpr record::Field<u8> kThePlayer{0};
  // The whole unit table in one view when it lies in one region, taken again
  // when the layout changes: a record found where the view has it is viewed
  // from there.
  memory_map::UnitTableView table = memory_map::unit_table_view(mem);
  u64 table_stamp = mem.layout_stamp();
  // Every unit slot in order, its record's fields read through one view.
  for (u32 i = 0; i < memory_map::kUnitSlots; ++i) {
    OV_ASSIGN(const u32 r, unit_record(mem, i));
    if (mem.layout_stamp() != table_stamp) {
      table = memory_map::unit_table_view(mem);
      table_stamp = mem.layout_stamp();
    }
    const bool in_table = !table.bytes.empty() && r == table.base + unit::kSize * i;
    LiveUnit record = in_table ? LiveUnit(mem, r, table.bytes.data() + std::size_t{unit::kSize} * i) : LiveUnit(mem, r);
    // Nothing below changes the layout before the message test.
    const record::Reader<unit::kSize> fields = record.reads();
    OV_ASSIGN(const u8 state, fields.get(unit::kState));
    if (state == to_u8(UnitState::Free)) continue;
    if (state == to_u8(UnitState::Dying)) {  // stepped, not counted
      OV_TRY(step_unit(mem, i, record));
      continue;
    }
    OV_ASSIGN(const u8 owner, fields.get(unit::kOwner));
    OV_ASSIGN(const u8 type, fields.get(unit::kType));
    // The per-owner counters only have rows for owners 0 to 3 (per type) and 0 to 4.
    if (owner != owner::kNobody && owner != owner::kMonsters) {
      if (owner > 3 || type >= kUnitTypeCount) {
        return unported("CalculEnginNextEtape counter outside its table", addr::kProvider);
      }
      OV_TRY(counters.add(memory_map::kUnitsPerPlayerType + addr::kLivingByTypeStride * owner + 2u * type));
    }
    // Asked here too, the message test's own first question spares the
    // call when there is nothing to tell.
    OV_ASSIGN(const bool told, message_due(fields));
    if (told) OV_TRY(test_message(mem, i, r));
    if (type != to_u8(UnitType::Balloon)) {  // balloons are not counted as living
      OV_ASSIGN(const u8 local, local_player.get(kThePlayer));
      OV_TRY(counters.add(owner == local ? memory_map::kLocalLivingUnits : memory_map::kOtherLiving));
    }
    // Nor, per owner, are field workers and nobody's units.
    if (owner != owner::kNobody && type != to_u8(UnitType::FieldWorker)) {
      if (owner > owner::kMonsters) return unported("CalculEnginNextEtape counter outside its table", addr::kProvider);
      OV_TRY(counters.add(memory_map::kUnitsPerOwner + 2u * owner));
    }
    // The step finds the record again after a message test, which may have
    // moved the table; the counts' writes cannot reach the table's address.
    u32 again = r;
    if (told) {
      OV_ASSIGN(again, unit_record(mem, i));
    }
    if (again == r) {
      OV_TRY(step_unit(mem, i, record));
    } else {
      LiveUnit moved(mem, again);
      OV_TRY(step_unit(mem, i, moved));
    }
  }
  return 0u;
}

// --- Unit step ----------------------------------------------------------------------------------

namespace {

// The rest of a unit's step after its reload, `first` the view of its
// record `first.base()` as next_unit found it. `table_stands`: nothing
// written since the table's address gave that record could have reached the
// address, nor changed the layout.
Result<u32> step_tail(MemoriaJogo& mem, u32 u, LiveUnit& first, u8 owner, u8 type, bool table_stands) {
  const u32 r = first.base();
  // Asked here too, the automatic attack's own first question spares the
  // call on the other frames.
  OV_ASSIGN(const u8 state, first.reads().get(unit::kState));
  OV_ASSIGN(const bool attacks, attack_due(mem, u, state));
  if (attacks) OV_TRY(automatic_attack(mem, u, r, owner, type));
  // Timed spell damage. The table's address is read again unless it still
  // stands, when it gives `r` again.
  u32 rec = r;
  if (attacks || !table_stands) {
    OV_ASSIGN(rec, unit_record(mem, u));
  }
  std::optional<LiveUnit> moved;
  if (rec != r) moved.emplace(mem, rec);
  LiveUnit& record = moved ? *moved : first;
  // The record's fields, read again from the view after each call that may
  // change the image's layout (the step's own writes do not).
  record::Reader<unit::kSize> fields = record.reads();
  OV_ASSIGN(const u8 timers, fields.get(unit::kEffects));
  if ((timers & 0x04u) != 0) {
    // The period is the effect duration of spell 2.
    OV_ASSIGN(const u32 period_word, spell_queries::ask(mem, spell_queries::key::kEffectDuration, 2));
    const u32 q = low16(period_word);
    if (q == 0) return unported("EnginNextEtape spell timer zero divisor", 0x454827);
    OV_ASSIGN(const u32 frame, mem.u32(memory_map::kFrameCounter));
    fields = record.reads();
    if (frame % q == 0) {
      OV_ASSIGN(const u16 hp, fields.get(unit::kHitPoints));
      const u16 left = static_cast<u16>(hp - 1u);
      OV_TRY(mem.put(rec, unit::kHitPoints, left));
      if (left == 0) {
        OV_TRY(death::start_dying(mem, static_cast<u16>(u)));
        return addr::kJoin;
      }
    }
  }
  // Fatigue lane of the type.
  OV_ASSIGN(const u8 now_type, fields.get(unit::kType));
  if (now_type >= kUnitTypeCount) return unported("EnginNextEtape fatigue type > 25", machine_step::kNeverTires);
  OV_ASSIGN(const u32 lane, mem.u32(memory_map::kFatigueTable + 4u * now_type));
  if (lane != machine_step::kTires && lane != machine_step::kNeverTires)
    return unported("EnginNextEtape fatigue table", lane);
  // Fatigue step.
  if (lane == machine_step::kTires) {
    OV_ASSIGN(const u8 t4, fields.get(unit::kEffects));
    if ((t4 & 0x04u) == 0) {
      // The count reads the record the table gives now: `rec` unless the
      // timed damage above wrote and moved the table.
      u32 now = rec;
      if ((timers & 0x04u) != 0) {
        OV_ASSIGN(now, unit_record(mem, u));
      }
      if (now == rec) {
        OV_TRY(hunger::tick(mem, u, fields));
      } else {
        OV_TRY(hunger::tick(mem, u));
      }
      fields = record.reads();
      // A unit on the map, not moving between cells, with nothing left to
      // eat goes to find food.
      OV_ASSIGN(const u8 st, fields.get(unit::kState));
      if (st == to_u8(UnitState::Free) || st == to_u8(UnitState::Dying)) return addr::kJoin;
      OV_ASSIGN(const u16 word, fields.get(unit::kFood));
      if (word != 4) {
        OV_ASSIGN(const u8 collision, fields.get(unit::kPlaced));
        OV_ASSIGN(const u8 a, fields.get(unit::kOffsetX));
        OV_ASSIGN(const u8 b, fields.get(unit::kOffsetY));
        if (collision != 0 && word == 0 && a == 0 && b == 0) {
          OV_ASSIGN(const u8 o, fields.get(unit::kOwner));
          OV_ASSIGN(const u32 player_type, economy::player_type(mem, o));
          if (player_type == 2) {
            OV_TRY(ai_messages::unit_message(mem, u, 'K', 0));
          } else {
            OV_TRY(hunger::set(mem, u));
          }
          fields = record.reads();
        }
      }
    }
  }
  // Balloons drift; a unit on the map takes its cells again.
  OV_ASSIGN(const u8 t5, fields.get(unit::kType));
  if (t5 == to_u8(UnitType::Balloon)) {
    OV_TRY(balloon_step(mem, u));
    fields = record.reads();
  }
  OV_ASSIGN(const u8 collision, fields.get(unit::kPlaced));
  OV_ASSIGN(const u8 state_r, first.reads().get(unit::kState));
  if (collision != 0 && state_r != to_u8(UnitState::Dying)) {
    OV_ASSIGN(const u16 cell, fields.get(unit::kCell));
    OV_TRY(core_routines::set_unit_collision(mem, u, cell));
    fields = record.reads();
  }
  // Timers.
  OV_ASSIGN(const u8 t6, fields.get(unit::kEffects));
  if ((t6 & 0x02u) != 0) {
    OV_ASSIGN(const u32 left, fields.get(unit::kEffectTimers, 1));
    OV_TRY(mem.put(rec, unit::kEffectTimers, 1, left - 1u));
    if (low16(left - 1u) == 0) OV_TRY(mem.put(rec, unit::kEffects, static_cast<u8>(t6 & ~0x02u)));
    return addr::kJoin;
  }
  if ((t6 & 0x08u) != 0) {
    OV_ASSIGN(const u32 left, fields.get(unit::kEffectTimers, 3));
    OV_TRY(mem.put(rec, unit::kEffectTimers, 3, left - 1u));
    if (low16(left - 1u) == 0) OV_TRY(mem.put(rec, unit::kEffects, static_cast<u8>(t6 & ~0x08u)));
  }
  // The machines and the types after them before their state.
  OV_ASSIGN(const u8 t7, fields.get(unit::kType));
  if (t7 >= to_u8(UnitType::Vehicle11)) {
    OV_TRY(machine_step::before_state(mem, u));
    fields = record.reads();
  }
  // Then the state's handler.
  OV_ASSIGN(const u8 s, fields.get(unit::kState));
  return switch_state(mem, u, rec, s);
}

Result<u32> step_unit(MemoriaJogo& mem, u32 u, LiveUnit& record) {
  const u32 r = record.base();
  // The record's fields, read again from the view after each call that may
  // change the image's layout (the step's own writes do not).
  record::Reader<unit::kSize> fields = record.reads();
  // A living unit's sound: whether it finished, and its flag cleared.
  u8 owner = 0;
  u8 type = 0;
  bool quiet = true;
  OV_ASSIGN(const u8 s0, fields.get(unit::kState));
  if (s0 != to_u8(UnitState::Free)) {
    OV_ASSIGN(owner, fields.get(unit::kOwner));
    OV_ASSIGN(type, fields.get(unit::kType));
    OV_ASSIGN(const u32 handle, fields.get(unit::kSound));
    if (handle != 0xFFFFFFFFu) return unported("EnginNextEtape sound handle", 0x454479);
    OV_ASSIGN(const u8 done, fields.get(unit::kSoundMark));
    // Clearing a flag already clear writes nothing.
    if (done != 0) OV_TRY(mem.put(r, unit::kSoundMark, 0));
    quiet = done == 0;
  }
  // The table's address is read again only when the record lies over it:
  // the writes of the step's own fields could not reach it otherwise.
  const u64 table_pointer = memory_map::kUnitTablePtr;
  const bool apart = u64{r} + unit::kSize <= table_pointer || u64{r} >= table_pointer + 4;
  // A unit gone or dying goes straight to its state.
  if (apart) {
    OV_ASSIGN(const u8 s, fields.get(unit::kState));
    if (s == to_u8(UnitState::Free) || s == to_u8(UnitState::Dying)) return switch_state(mem, u, r, s);
  } else {
    OV_ASSIGN(const u32 r3, unit_record(mem, u));
    OV_ASSIGN(const u8 s, mem.get(r3, unit::kState));
    if (s == to_u8(UnitState::Free) || s == to_u8(UnitState::Dying)) return switch_state(mem, u, r3, s);
  }
  // An airship animates on its own delay.
  OV_ASSIGN(const u8 current_type, fields.get(unit::kType));
  if (current_type == to_u8(UnitType::Airship)) {
    OV_ASSIGN(const u8 counter, fields.get(unit::kFrameTick));
    const u8 next = static_cast<u8>(counter + 1u);
    OV_TRY(mem.put(r, unit::kFrameTick, next));
    OV_ASSIGN(const u8 delay, fields.get(unit::kFrameDelay));
    if (delay == next) {
      OV_ASSIGN(const u8 n, fields.get(unit::kFrameCount));
      if (n == 0) return unported("EnginNextEtape type-16 zero animation count", 0x454521);
      OV_ASSIGN(const u8 frame, fields.get(unit::kFrame));
      OV_TRY(mem.put(r, unit::kFrameTick, 0));
      OV_TRY(mem.put(r, unit::kFrame, static_cast<u8>((frame + 1u) % n)));
    }
  }
  // The record's owner and type read above still stand: the writes since
  // went to other fields of the record, and the table's address (which they
  // could only reach were the record laid over it) still gives `r`.
  if (apart) {
    OV_TRY(reload(mem, fields, type, owner));
  } else {
    OV_TRY(reload(mem, u));
  }
  // Machines but the airship and the balloon, and the monsters' types,
  // after their reload; the airship is heard. Only
  // these steps write anything but the record's own fields (the reload
  // writes its counter) before the tail: with the record apart from the
  // table's address, that address stands without them.
  bool table_stands = apart;
  if (type <= to_u8(UnitType::Monster24)) {
    const bool machine = type >= to_u8(UnitType::Vehicle11) && type <= to_u8(UnitType::Vehicle15);
    if (machine || type >= to_u8(UnitType::Monster20)) {
      table_stands = false;
      // A machine come to rest is heard.
      OV_TRY(machine_step::after_reload(mem, r, type));
      if (machine && !quiet) {
        fields = record.reads();
        OV_ASSIGN(const u16 destination, fields.get(unit::kDestination));
        OV_ASSIGN(const u16 cell, fields.get(unit::kCell));
        // The machine's running sound is released.
        if (destination == cell) OV_TRY(player::sound(mem, 0x4545EE, 0, {r + unit::kSound.offset, 0, 0, 0}, 0, 0));
      }
    } else if (type == to_u8(UnitType::Airship)) {
      table_stands = false;
      // Heard over ground the local player has not discovered.
      fields = record.reads();
      OV_ASSIGN(const u32 handle, fields.get(unit::kSound));
      if (handle == 0xFFFFFFFFu) {
        OV_ASSIGN(const u8 local, mem.u8(memory_map::kLocalPlayer));
        OV_ASSIGN(const u32 map, mem.u32(memory_map::kDiscoveryMaps + 4u * local));
        OV_ASSIGN(const u16 cell, fields.get(unit::kCell));
        OV_ASSIGN(const u8 v, mem.u8(map + cell));
        if ((v & 0x1Fu) == 0) {
          OV_ASSIGN(const u32 loud, unit_voices::unit_volume(mem, static_cast<u16>(u)));
          OV_TRY(mem.put(r, unit::kSoundMark, 1));
          OV_TRY(player::sound(mem, 0x45467B, 1, {0x50, 0x100800, r + unit::kSound.offset, 1}, 1, loud));
        }
        OV_TRY(mem.put(r, unit::kSoundMark, 1));
      }
    }
  }
  return step_tail(mem, u, record, owner, type, table_stands);
}

}  // namespace

Result<u32> next_unit(MemoriaJogo& mem, u32 u) {
  if (mem.plain_rules()) return next_unit_plain(mem, u);
  // Slots past the unit table would be written into whatever follows it.
  if (u >= memory_map::kUnitSlots) return unported("EnginNextEtape unit outside unit table", addr::kProvider);
  OV_ASSIGN(const u32 r, unit_record(mem, u));
  // The record's fields are read through one view kept for the whole step.
  LiveUnit fields(mem, r);
  return step_unit(mem, u, fields);
}

Result<u32> next_unit_tail(MemoriaJogo& mem, u32 u, u32 r, u8 owner, u8 type) {
  if (mem.plain_rules()) return next_unit_tail_plain(mem, u, r, owner, type);
  LiveUnit fields(mem, r);
  return step_tail(mem, u, fields, owner, type, false);
}

}  // namespace ov_core::unit_step
