// The flights that follow a finished order: a new flying unit climbing out of
// its workshop and given a pilot, and units sinking into or rising out of a
// hangar. Each runs one step a frame, its phase kept in the order block.
#include <array>

#include "ai/ai_turn.hpp"
#include "movement/unit_movement.hpp"
#include "spells/spell_duplication.hpp"
#include "state/bag_record.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "structures/production.hpp"
#include "units/bags.hpp"
#include "units/cargo.hpp"
#include "units/cell_search.hpp"
#include "units/entering.hpp"
#include "units/recruitment.hpp"
#include "units/spawn.hpp"
#include "units/structure_exits.hpp"
#include "units/structure_messages.hpp"

namespace ov_core::production {

namespace {

namespace mm = memory_map;

constexpr u8 kFacingLaunch = 12;    // the facing a launched unit is made with
constexpr u32 kLaunchOffset = 515;  // three cells right and two down of the origin
constexpr u32 kPilotHitPoints = 1000;
constexpr u32 kPlacedMessage = 69;  // told to the computer players: a unit came out
constexpr u32 kCityLaunched = 3;    // told to the owner's city: a flying unit was launched

constexpr i16 kSinkVehicle = -85;  // depth a vehicle (or type 3) sinks to in a hangar
constexpr i16 kSinkOther = -52;

// How high a launched unit of types 11 to 15 climbs, and where its glide ends.
struct Launch {
  i16 climb;  // flight dx at the end of the climb
  u16 glide;  // flight dy at the end of the glide
};
constexpr std::array<Launch, 5> kLaunch = {{{66, 120}, {82, 134}, {68, 116}, {78, 122}, {74, 120}}};
constexpr u8 kFirstLaunched = 11;

namespace site_of {
constexpr u32 kTable = 0x42292D;
constexpr u32 kNoSlot = 0x4229C4;
constexpr u32 kNoPilot = 0x422AFB;
constexpr u32 kAnimation = 0x4480F9;
}  // namespace site_of

Result<u32> record_of(u16 s, u32 at) {
  if (s >= mm::kStructureSlots) return unported("Structure flight structure index", at);
  return mm::structure_record(s);
}

// The record of a unit a flight handles; an index past the table (0xFFFF
// among them) is refused.
Result<u32> flier(const MemoriaJogo& m, u16 u, u32 at) {
  if (u >= mm::kUnitSlots) return unported("Structure flight unit index", at);
  return mm::unit_record(m, u);
}

Status tell_ai(MemoriaJogo& m, u16 u) {
  OV_TRY(ai_turn::unit_message(m, u, kPlacedMessage, 0));
  return {};
}

// The new unit is made below the workshop, parked off the map.
Status create_launched(MemoriaJogo& m, u32 rec, u8 type) {
  OV_ASSIGN(const u16 origin, m.get(rec, structure::kCell));
  OV_ASSIGN(const u8 owner, m.get(rec, structure::kOwner));
  OV_ASSIGN(const u32 made, spawn::create(m, (origin + kLaunchOffset) & 0xFFFFu, kFacingSouth, type, owner));
  const u16 u = static_cast<u16>(made);
  if (u == kNone) return unported("CalculTrajectoire with no free unit slot", site_of::kNoSlot);
  OV_TRY(m.put(rec, structure::kOrderUnit, u));
  OV_ASSIGN(const u32 r, flier(m, u, site_of::kNoSlot));
  OV_TRY(m.put(r, unit::kWantedDirection, kFacingLaunch));
  OV_TRY(m.put(r, unit::kDirection, kFacingLaunch));
  OV_ASSIGN(const u8 state, m.get(r, unit::kState));
  if (state != 0 && state != to_u8(UnitState::Dying)) {
    OV_TRY(m.put(r, unit::kState, to_u8(UnitState::OffMap)));
    OV_TRY(spawn::release(m, u));
  }
  return m.put(rec, structure::kOrderPhase, 1);
}

}  // namespace

Result<u16> exit_cell(MemoriaJogo& m, u16 s) {
  state::Registers r{};
  r.eax = s;
  OV_ASSIGN(const u32 at, structure_exits::position(m, r));
  return static_cast<u16>(at);
}

Status trajectory(MemoriaJogo& m, u16 s) {
  OV_ASSIGN(const u32 rec, record_of(s, site_of::kTable));
  OV_ASSIGN(const u8 type, m.get(rec, structure::kOrderType));
  OV_ASSIGN(const u16 raw_phase, m.get(rec, structure::kOrderPhase));
  const i16 phase = static_cast<i16>(raw_phase);
  const bool launched = type >= kFirstLaunched && type < kFirstLaunched + kLaunch.size();
  if ((phase == 1 || phase == 2) && !launched)
    return unported("CalculTrajectoire kind outside the 0x422884 table", site_of::kTable);
  switch (phase) {
    case 0:
      return create_launched(m, rec, type);
    case 1: {
      // Take-off: wait while the exit cell is taken, then climb diagonally.
      OV_ASSIGN(const u16 e, exit_cell(m, s));
      OV_ASSIGN(const u16 u, m.get(rec, structure::kOrderUnit));
      OV_TRY(flier(m, u, site_of::kTable));
      OV_ASSIGN(const bool free, cell_search::passable(m, u, e));
      if (!free) return free_cell(m, e, u);
      OV_ASSIGN(const i16 dx, m.get(rec, structure::kFlightDx));
      if (dx >= kLaunch[type - kFirstLaunched].climb) return m.put(rec, structure::kOrderPhase, 2);
      OV_ASSIGN(const i16 dy, m.get(rec, structure::kFlightDy));
      OV_TRY(m.put(rec, structure::kFlightDx, static_cast<i16>(dx + 2)));
      return m.put(rec, structure::kFlightDy, static_cast<i16>(dy + 2));
    }
    case 2: {
      // Glide down to the unit's final height.
      OV_ASSIGN(const i16 dy, m.get(rec, structure::kFlightDy));
      const u16 now = static_cast<u16>(dy + 2);
      OV_TRY(m.put(rec, structure::kFlightDy, static_cast<i16>(now)));
      if (now == kLaunch[type - kFirstLaunched].glide) return m.put(rec, structure::kOrderPhase, 3);
      return {};
    }
    case 3:
      return hand_over(m, s, type);
    default:
      return {};
  }
}

Status hand_over(MemoriaJogo& m, u16 s, u8 type) {
  OV_ASSIGN(const u32 rec, record_of(s, site_of::kNoPilot));
  OV_ASSIGN(const u16 e, exit_cell(m, s));
  // The first colonist lodged becomes the pilot.
  const u32 bag = rec + structure::kBag.offset;
  OV_ASSIGN(const u16 pilot, bags::retire(m, bag, kColonist, bags::code::kUnit));
  if (pilot == kNone) return unported("CalculTrajectoire with no pilot in the Bag", site_of::kNoPilot);
  OV_ASSIGN(const u16 u, m.get(rec, structure::kOrderUnit));
  OV_TRY(flier(m, u, site_of::kNoPilot));
  OV_TRY(spawn::set_type(m, u, e, kFacingSouth, type));
  OV_TRY(recruitment::heal(m, pilot, kPilotHitPoints));
  OV_TRY(spell_duplication::lodge_unit(m, u, pilot));
  OV_TRY(spawn::place(m, u));
  OV_TRY(tell_ai(m, u));
  OV_TRY(structure_messages::city_message(m, s, kCityLaunched, 0));
  OV_TRY(m.put(rec, structure::kDoorDirection, 0));
  // A workshop whose last colonist flew off belongs to nobody.
  OV_ASSIGN(const u16 staff, scientists(m, s));
  if (staff == 0) OV_TRY(recruitment::abandon(m, s, false));
  return reset_order(m, rec);
}

Status hangar_enter(MemoriaJogo& m, u16 s) {
  OV_ASSIGN(const u32 rec, record_of(s, site::kHangarFlight));
  OV_ASSIGN(const u16 d, m.get(rec, structure::kAtDoor));
  if (d == kNone) return {};
  OV_ASSIGN(const u32 r, flier(m, d, site::kHangarFlight));
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  const i16 sink = is_type3_or_machine(type) ? kSinkVehicle : kSinkOther;
  OV_ASSIGN(const u16 phase, m.get(rec, structure::kOrderPhase));
  switch (phase) {
    case 0: {
      OV_TRY(m.put(rec, structure::kDoorDirection, 1));
      OV_ASSIGN(const u8 frame, m.get(rec, structure::kDoorFrame));
      if (frame == kDoorOpenFrame) return m.put(rec, structure::kOrderPhase, 1);
      return {};
    }
    case 1: {
      OV_ASSIGN(const bool open, door_open(m, rec));
      if (!open) return {};
      OV_ASSIGN(const i16 dy, m.get(rec, structure::kFlightDy));
      if (dy > sink) {
        OV_ASSIGN(const u8 speed, m.get(r, unit::kSpeed));
        OV_TRY(m.put(rec, structure::kFlightDy, static_cast<i16>(dy - speed)));
        return flight_anim(m, d);
      }
      OV_TRY(m.put(rec, structure::kDoorDirection, 0));
      return m.put(rec, structure::kOrderPhase, 2);
    }
    case 2: {
      OV_ASSIGN(const bool shut, door_shut(m, rec));
      if (!shut) return {};
      OV_TRY(entering::lodge(m, s, d));
      return hangar_reset(m, rec);
    }
    default:
      return {};
  }
}

Status hangar_leave(MemoriaJogo& m, u16 s) {
  OV_ASSIGN(const u32 rec, record_of(s, site::kHangarFlight));
  OV_ASSIGN(const u16 d, m.get(rec, structure::kAtDoor));
  if (d == kNone) return {};
  OV_ASSIGN(const u32 r, flier(m, d, site::kHangarFlight));
  OV_ASSIGN(const u16 phase, m.get(rec, structure::kOrderPhase));
  switch (phase) {
    case kHangarDeparturePhase: {
      OV_TRY(m.put(rec, structure::kDoorDirection, 1));
      OV_ASSIGN(const u8 frame, m.get(rec, structure::kDoorFrame));
      if (frame == kDoorOpenFrame) return m.put(rec, structure::kOrderPhase, kHangarDeparturePhase + 1);
      return {};
    }
    case kHangarDeparturePhase + 1: {
      // Wait while the way out is taken, then rise through the open door.
      OV_ASSIGN(const u32 entry, entering::entry_cell(m, s, d, site::kHangarFlight));
      const u16 c = static_cast<u16>(entry);
      OV_ASSIGN(const bool free, cell_search::passable(m, d, c));
      if (!free) return free_cell(m, c, d);
      OV_ASSIGN(const bool open, door_open(m, rec));
      if (!open) return {};
      OV_ASSIGN(const i16 dy, m.get(rec, structure::kFlightDy));
      if (dy < 0) {
        OV_ASSIGN(const u8 speed, m.get(r, unit::kSpeed));
        OV_TRY(m.put(rec, structure::kFlightDy, static_cast<i16>(dy + speed)));
        return flight_anim(m, d);
      }
      // Out: off the hangar's bag and onto its entry cell.
      OV_TRY(m.put(rec, structure::kDoorDirection, 0));
      OV_TRY(m.put(rec, structure::kOrderPhase, kHangarDeparturePhase + 2));
      const u32 bag = rec + structure::kBag.offset;
      OV_ASSIGN(const u16 count, bags::count(m, bag));
      u32 slot = count;  // a unit the bag does not hold is refused by the removal
      for (u16 k = 0; k < count && k < bag::kEntries; ++k) {
        OV_ASSIGN(const u8 code, bags::code_at(m, bag, k));
        OV_ASSIGN(const u16 value, bags::value_at(m, bag, k));
        if (code == bags::code::kUnit && value == d) {
          slot = k;
          break;
        }
      }
      OV_TRY(cargo::remove_index(m, bag, slot));
      OV_TRY(recruitment::place(m, d, c));
      return tell_ai(m, d);
    }
    case kHangarDeparturePhase + 2: {
      OV_ASSIGN(const bool shut, door_shut(m, rec));
      if (!shut) return {};
      return hangar_reset(m, rec);
    }
    default:
      return {};
  }
}

Status hangar_reset(MemoriaJogo& m, u32 rec) {
  OV_TRY(m.put(rec, structure::kDeliveries, kNone));
  OV_TRY(m.put(rec, structure::kOrderType, 255));
  OV_TRY(m.put(rec, structure::kOrderParameter, 0));
  OV_TRY(m.put(rec, structure::kOrderProgress, 0));
  OV_TRY(m.put(rec, structure::kOrderUnit, kNone));
  OV_TRY(m.put(rec, structure::kAtDoor, kNone));
  OV_TRY(m.put(rec, structure::kOrderPhase, 0));
  OV_TRY(m.put(rec, structure::kFlightDx, 0));
  OV_TRY(m.put(rec, structure::kFlightDy, 0));
  OV_TRY(m.put(rec, structure::kClaim, 0));
  OV_ASSIGN(const u8 status, m.get(rec, structure::kStatus));
  if (status != 3) OV_TRY(m.put(rec, structure::kStatus, 5));
  return {};
}

Status flight_anim(MemoriaJogo& m, u16 d) {
  OV_ASSIGN(const u32 r, flier(m, d, site_of::kAnimation));
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  if (type == 17) return unit_movement::balloon_animation(m, d);
  if (type == 16 || type >= unit_type::kTypes) return {};
  OV_ASSIGN(const u8 tick, m.get(r, unit::kFrameTick));
  OV_TRY(m.put(r, unit::kFrameTick, static_cast<u8>(tick + 1u)));
  OV_ASSIGN(const u8 ticks, m.get(r, unit::kFrameDelay));
  if (tick != static_cast<u8>(ticks - 1u)) return {};
  OV_ASSIGN(const u8 frames, m.get(r, unit::kFrameCount));
  if (frames == 0) return unported("AnimDeplaceEngin division", site_of::kAnimation);
  OV_TRY(m.put(r, unit::kFrameTick, 0));
  OV_ASSIGN(const u8 frame, m.get(r, unit::kFrame));
  return m.put(r, unit::kFrame, static_cast<u8>((frame + 1u) % frames));
}

}  // namespace ov_core::production
