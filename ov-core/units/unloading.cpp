#include "units/unloading.hpp"

#include <array>

#include "services/core_routines.hpp"
#include "services/requests.hpp"
#include "services/selection_lists.hpp"
#include "services/unit_voices.hpp"
#include "spells/spell_duplication.hpp"
#include "state/bag_record.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "units/bags.hpp"
#include "units/cargo.hpp"
#include "units/cell_search.hpp"
#include "units/entering.hpp"
#include "units/spawn.hpp"

namespace ov_core::unloading {

namespace {

namespace mm = memory_map;

constexpr u8 kNobody = 200;
constexpr u8 kBalloon = 17;
constexpr u8 kToStructure = 2;  // work mode
constexpr u32 kSearchRadius = 10;
constexpr u32 kAbandonSound = 0x443C89;

bool is_machine(u8 type) { return type >= 11 && type <= 17; }

Result<u32> unit_at(const MemoriaJogo& m, u32 unit) {
  // Index 0xFFFF (nobody) and the rest past the table name no unit.
  if ((unit & 0xFFFFu) >= mm::kUnitSlots) return unported("SetEnginDepose unit outside unit table", kUnloadLoop);
  return mm::unit_record(m, unit);
}

// A vehicle whose last troop left: heard by the local player when on ground
// the player has discovered, then handed to nobody.
Status abandon(MemoriaJogo& m, u16 k, u32 r) {
  OV_ASSIGN(const u8 owner, m.get(r, unit::kOwner));
  OV_ASSIGN(const u8 local, m.u8(mm::kLocalPlayer));
  OV_ASSIGN(const u16 cell, m.get(r, unit::kCell));
  if (owner == local) {
    OV_ASSIGN(const u32 discovered,
              core_routines::cell_test(m, cell, local, core_routines::CellTest::TerrainEstDecouvert));
    if (discovered != 0) {
      OV_ASSIGN(const u32 volume, unit_voices::unit_volume(m, k));
      OV_TRY(m.put(r, unit::kSoundMark, 0));
      OV_ASSIGN(const u32 handle, m.get(r, unit::kSound));
      if (handle == 0xFFFFFFFFu) {
        OV_ASSIGN(const u8 type, m.get(r, unit::kType));
        OV_TRY(player::sound(m, kAbandonSound, 1, {80, (u32{type} << 16) | 0x2600u, r + unit::kSound.offset, 0}, 1,
                             volume));
      }
    }
  }
  OV_TRY(spawn::reset_order(m, k));
  OV_TRY(selection::deselect_unit(m, k));
  // Off the map with its owner's sight, then back on it as nobody's.
  OV_TRY(entering::retire(m, k));
  OV_TRY(m.put(r, unit::kOwner, kNobody));
  OV_TRY(core_routines::set_unit_collision(m, k, cell));
  OV_TRY(m.put(r, unit::kPlaced, 1));
  return sight(m, r);
}

}  // namespace

Result<bool> has_troop(const MemoriaJogo& m, u32 r) {
  const u32 bag = r + unit::kBag.offset;
  OV_ASSIGN(const u16 capacity, m.get(bag, bag::kCapacity));
  // A capacity past the thirty slots would read beyond the bag.
  const u32 slots = capacity < bag::kEntries ? capacity : bag::kEntries;
  for (u32 i = 0; i < slots; ++i) {
    OV_ASSIGN(const u8 code, m.u8(bag + bag::kCodes.offset + i));
    if (code != bags::code::kUnit) continue;
    OV_ASSIGN(const u16 held, m.u16(bag + bag::kValues.offset + 2 * i));
    OV_ASSIGN(const u32 h, unit_at(m, held));
    OV_ASSIGN(const u8 type, m.get(h, unit::kType));
    if (!is_non_troop(type)) return true;
  }
  return false;
}

Status sight(MemoriaJogo& m, u32 unit_record) { return cargo::sight(m, unit_record); }

Status retire_type(MemoriaJogo& m, u16 k, u8 type) {
  OV_ASSIGN(const u32 r, unit_at(m, k));
  OV_ASSIGN(const u16 cell, m.get(r, unit::kCell));
  // The place is judged for the unit whose index is the type number (legacy
  // behaviour).
  OV_ASSIGN(const u16 place, spell_duplication::find_place(m, cell, type));
  if (place != 0xFFFF) {
    OV_ASSIGN(const u16 out, bags::retire(m, r + unit::kBag.offset, type, bags::code::kUnit));
    // Nobody of that type aboard: nothing to put down.
    if (out != bags::kNothing) OV_TRY(cargo::place_released(m, out, place));
  }
  // A vehicle left without troops (a balloon never) goes to nobody.
  OV_ASSIGN(const u8 carrier_type, m.get(r, unit::kType));
  if (!is_machine(carrier_type) || carrier_type == kBalloon) return {};
  OV_ASSIGN(const bool troop, has_troop(m, r));
  if (troop) return {};
  return abandon(m, k, r);
}

Status unload_all(MemoriaJogo& m, u16 k) {
  OV_ASSIGN(const u32 r, unit_at(m, k));
  for (u32 pass = 0; pass < kUnloadPasses; ++pass) {
    OV_ASSIGN(const bool troop, has_troop(m, r));
    if (!troop) return {};
    // The type to put down is that of the unit named by the first slot,
    // whatever the slot's code (legacy behaviour).
    OV_ASSIGN(const u16 first, m.get(unit::kBag.address(r), bag::kValues.entry<0>()));
    OV_ASSIGN(const u32 f, unit_at(m, first));
    OV_ASSIGN(const u8 type, m.get(f, unit::kType));
    OV_TRY(retire_type(m, k, type));
  }
  return unported("SetEnginDepose unload loop", kUnloadLoop);
}

Status depose(MemoriaJogo& m, u16 u, u32 what, u32 kind) {
  switch (what & 0xFFu) {
    case 1:
      return unload_all(m, u);
    case 2:
      break;
    default:
      return {};
  }
  OV_ASSIGN(const u32 r, unit_at(m, u));
  OV_TRY(spawn::reset_order(m, u));
  OV_ASSIGN(const u16 cell, m.get(r, unit::kCell));
  const u16 resource = static_cast<u16>(kind);
  u16 target = 0xFFFF;
  if (resource != 0) {
    // The nearest pile of the kind, else around the unit, then a cell that
    // takes one more sack.
    const u8 code = static_cast<u8>(resource + cargo::kFirstSack);
    OV_ASSIGN(const u32 pile, cell_search::veget(m, cell, kSearchRadius, code, code));
    const u16 centre = pile == cell_search::kNotFound ? cell : static_cast<u16>(pile);
    OV_ASSIGN(const cargo::Found found, cargo::find_info(m, centre, code));
    if (found.cell == cargo::kNoCell) {
      OV_ASSIGN(const u16 home, m.get(r, unit::kNextCell));
      OV_TRY(spawn::order(m, u, home));
      return {};
    }
    target = found.cell;
  } else {
    // Resource 0 looks for an empty cell, not for a pile (legacy behaviour).
    OV_ASSIGN(const u32 empty, cell_search::veget(m, cell, kSearchRadius, 0, 0));
    if (empty == cell_search::kNotFound) return {};
    target = static_cast<u16>(empty);
  }
  OV_TRY(m.put(r, unit::kState, to_u8(UnitState::Dropping)));
  OV_TRY(m.put(r, unit::kWorkMode, kToStructure));
  OV_TRY(m.put(r, unit::kResourceKind, resource));
  OV_TRY(m.put(r, unit::kDestination, target));
  OV_TRY(spawn::release(m, u));
  OV_TRY(m.put(r, unit::kPathState, 0));
  return {};
}

}  // namespace ov_core::unloading
