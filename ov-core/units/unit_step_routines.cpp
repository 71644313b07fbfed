// The small per-unit routines of the unit step: the state-change message test,
// the automatic attack (its target search is target_search.cpp), reload,
// occupation and the release of the path finder's pending request.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "ai/group_messages.hpp"
#include "economy/economy_routines.hpp"
#include "services/ai_messages.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/player_records.hpp"
#include "state/record_reader.hpp"
#include "state/research_records.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "units/unit_orders.hpp"
#include "units/unit_step.hpp"
#include "util/arith.hpp"
#include "util/bytes.hpp"

namespace ov_core::unit_step {

namespace {

using arith::low16;
using memory_map::kPathRequestA;
using memory_map::kPathRequestB;
using memory_map::kPathRequestUnit;
using memory_map::kPathRequestWord;
using memory_map::kPlayerRecordsCurrent;
using memory_map::kReloadTimes;

bool armed(u8 type) {
  static constexpr std::array<u8, 17> kArmed = {0, 1, 2, 3, 8, 11, 12, 15, 16, 18, 19, 20, 21, 22, 23, 24, 25};
  for (const u8 t : kArmed) {
    if (t == type) return true;
  }
  return false;
}

}  // namespace

Result<u32> test_message(MemoriaJogo& mem, u32 u) {
  if (u >= memory_map::kUnitSlots)
    return unported("iagMessTestSendMessageEngin unit outside unit table", addr::kProvider);
  OV_ASSIGN(const u32 r, memory_map::unit_record(mem, u));
  return test_message(mem, u, r);
}

Result<u32> test_message(MemoriaJogo& mem, u32 u, u32 r) {
  // Nothing to tell unless the state or the watched byte changed.
  u8 state = 0;
  u8 watched = 0;
  {
    const record::Reader<unit::kSize> fields(mem, r);
    OV_ASSIGN(const bool due, message_due(fields));
    if (!due) return 0u;
    OV_ASSIGN(state, fields.get(unit::kState));
    OV_ASSIGN(watched, fields.get(unit::kWorkStep));
  }
  // Remember what was told.
  OV_TRY(mem.put(r, unit::kSeenState, state));
  OV_TRY(mem.put(r, unit::kSeenWorkStep, watched));
  // The AI of a computer player hears of the change through the unit's group.
  OV_ASSIGN(const u8 owner, mem.get(r, unit::kOwner));
  if (owner <= 3) {
    OV_ASSIGN(const u32 type, economy::player_type(mem, owner));
    OV_ASSIGN(const u32 group, mem.get(r, unit::kGroup));
    if (type == 2 && group != 0xFFFFFFFFu) OV_TRY(group_messages::continue_descriptor_with_city(mem, u));
  }
  return 0u;
}

Result<u32> automatic_attack(MemoriaJogo& mem, u32 u, u32 r, u8 /*owner*/, u8 type) {
  OV_ASSIGN(const u8 state, mem.get(r, unit::kState));
  OV_ASSIGN(const bool due, attack_due(mem, u, state));
  if (!due) return 0u;
  // Nothing is written before the target search.
  const record::Reader<unit::kSize> fields(mem, r);
  // Only armed units with an owner.
  OV_ASSIGN(const u8 owner, fields.get(unit::kOwner));
  OV_ASSIGN(const u8 current, fields.get(unit::kType));
  if (owner == 200 || !armed(current)) return 0u;
  OV_ASSIGN(const u32 player_type, economy::player_type(mem, owner));
  // Not while in state 1 or 19.
  OV_ASSIGN(const u8 now, fields.get(unit::kState));
  if (now == 1 || now == 19) return 0u;
  // Types 14 and 16 only when their attack is switched on.
  if (type == 16 || type == 14) {
    OV_ASSIGN(const u8 enabled, fields.get(unit::kCharge));
    if (enabled == 0) return 0u;
  }
  // The target in range, if any.
  OV_ASSIGN(const u32 target, find_target(mem, u));
  if (target == 0xFFFFu) return 0u;
  // A computer player's AI hears of it.
  if ((player_type & 0xFFu) == 2) {
    OV_TRY(ai_messages::unit_message(mem, u, 'I', target));
    return 0u;
  }
  if (now == 7) OV_TRY(unit_orders::attack(mem, static_cast<u16>(u), 1, static_cast<u16>(target)));
  return 0u;
}

Result<bool> allied(const MemoriaJogo& mem, u32 a, u32 b) {
  const u32 x = a & 0xFFu;
  const u32 y = b & 0xFFu;
  if (x == y) return true;
  if (x > 4 || y > 4) return false;
  OV_ASSIGN(const u32 records, mem.u32(kPlayerRecordsCurrent));
  OV_ASSIGN(const u8 mask, mem.get(records + alliance::kSize * x, alliance::kAllies));
  return ((mask >> y) & 1u) != 0;
}

Result<u32> reload(MemoriaJogo& mem, u32 u) {
  OV_ASSIGN(const u32 r, memory_map::unit_record(mem, u));
  record::Live<unit::kSize> record(mem, r);
  const record::Reader<unit::kSize> fields = record.reads();
  OV_ASSIGN(const u8 t, fields.get(unit::kType));
  OV_ASSIGN(const u8 o, fields.get(unit::kOwner));
  return reload(mem, fields, t, o);
}

Result<u32> reload(MemoriaJogo& mem, const record::Reader<unit::kSize>& fields, u8 t, u8 o) {
  const u32 r = fields.base();
  // Everything is read before the one write: the type's reload time and the
  // owner's reload bonus (a player's; the monsters and nobody have none).
  const u32 time_at = kReloadTimes + unit_type::kSize * t;
  u16 time = 0;
  u32 bonus = 0;
  bool read = false;
  if (o != 4 && o != 200) {
    // Both lie in the program's data: read in one view when they lie in one
    // region, as in a loaded game.
    static_assert(unit_bonus::kRead[3].offset == unit_bonus::kReload.offset && unit_bonus::kRead[3].size == 2);
    const u32 bonus_at = economy::bonus_entry(o, t) + unit_bonus::kReload.offset;
    const u32 first = std::min(time_at, bonus_at);
    const u32 end = std::max(time_at, bonus_at) + 2u;
    if (const auto view = mem.read(first, end - first)) {
      time = le::u16_at(view->data() + (time_at - first));
      bonus = le::u16_at(view->data() + (bonus_at - first));
      read = true;
    }
  }
  if (!read) {
    OV_ASSIGN(time, mem.u16(time_at));
    OV_ASSIGN(bonus, economy::bonus(mem, o, t, 3, r));
  }
  // Count up while short of the type's time less the bonus.
  const i32 wait = static_cast<i32>(time) - static_cast<i32>(low16(bonus));
  OV_ASSIGN(const u16 counter, fields.get(unit::kReload));
  if (wait > static_cast<i32>(counter)) OV_TRY(mem.put(r, unit::kReload, static_cast<u16>(counter + 1u)));
  return 0u;
}

Result<u32> release_selection(MemoriaJogo& mem, u32 u) {
  OV_ASSIGN(const u16 holder, mem.u16(kPathRequestUnit));
  if (holder != low16(u)) return 0u;
  OV_TRY(mem.set_u8(kPathRequestA, 0));
  OV_TRY(mem.set_u8(kPathRequestB, 0));
  OV_TRY(mem.set_u16(kPathRequestUnit, 0xFFFF));
  OV_TRY(mem.set_u32(kPathRequestWord, 0));
  return 0u;
}

Result<u32> occupies(MemoriaJogo& mem, u32 u, u32 c, u32 kind) {
  OV_ASSIGN(const u32 r, memory_map::unit_record(mem, u));
  const record::Reader<unit::kSize> fields(mem, r);
  OV_ASSIGN(const u8 flying, fields.get(unit::kAltitude));
  OV_ASSIGN(const u8 state, fields.get(unit::kState));
  OV_ASSIGN(const u8 t, fields.get(unit::kType));
  OV_ASSIGN(const u16 cell, fields.get(unit::kCell));
  OV_ASSIGN(const u16 entering, fields.get(unit::kNextCell));
  return occupies({flying, state, t, cell, entering}, c, kind);
}

Result<u32> occupies(const Occupancy& o, u32 c, u32 kind) {
  // Only units of the layer asked about.
  if ((o.flying != 0 && kind == 1) || (o.flying == 0 && kind == 2)) return 0u;
  // A unit in state 14 holds no cell.
  if (o.state == 14) return 0u;
  if (o.type >= kUnitTypeCount) return unported("EnginOccupeCase type outside domain", 0x44246E);
  // Four-cell types cover the cell and its west, north-west and north neighbours.
  const bool large = is_large(o.type);
  static constexpr std::array<i32, 4> kOffsets = {0, 1, 0x101, 0x100};
  const std::size_t n = large ? 4 : 1;
  for (const u16 at : {o.cell, o.entering}) {
    for (std::size_t k = 0; k < n; ++k) {
      if (static_cast<i32>(at) - kOffsets[k] == static_cast<i32>(c)) return 1u;
    }
  }
  return 0u;
}

}  // namespace ov_core::unit_step
