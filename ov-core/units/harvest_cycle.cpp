// The workers' harvest and delivery steps.
#include <array>
#include <type_traits>

#include "economy/economy_routines.hpp"
#include "economy/stock_intake.hpp"
#include "movement/unit_movement.hpp"
#include "services/core_routines.hpp"
#include "services/requests.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "units/bags.hpp"
#include "units/cargo.hpp"
#include "units/cell_search.hpp"
#include "units/delivery.hpp"
#include "units/entering.hpp"
#include "units/harvest.hpp"
#include "units/spawn.hpp"
#include "units/structure_cells.hpp"
#include "units/unloading.hpp"

namespace ov_core::harvest {

namespace {

namespace mm = memory_map;

namespace site {
// These values are only handed on as call-site labels, two to the sound request in voice() and
// three to unported(); nothing here computes with them.
constexpr u32 kVoice = 0x44D9E5;
constexpr u32 kNoMine = 0x44BE15;
constexpr u32 kFullDepotMode = 0x44BFEF;
constexpr u32 kOutDepotMode = 0x44C523;
constexpr u32 kAnimDivision = 0x447FC7;
}  // namespace site

// Stands for "no cell", "no structure" and "no work site" alike, so it must be tested before a
// value is used as a cell or a structure number.
constexpr u16 kNone = 0xFFFF;
constexpr u8 kPicking = 16;
constexpr u8 kFieldWorker = 5;
constexpr u8 kGatherer = 6;
constexpr u8 kMiner = 7;
constexpr u8 kGcWorker = 13;
constexpr u8 kToCell = 1;       // work mode: drop cell
constexpr u8 kToStructure = 2;  // work mode: structure
constexpr u16 kFood1 = 1;       // resources
constexpr u16 kOre = 2;
constexpr u16 kSacks0 = 0;
constexpr u8 kFoodSack = 67;
constexpr u8 kNextFieldLow = 30;
constexpr u8 kNextFieldHigh = 53;
constexpr u32 kFieldRadius = 5;
constexpr u32 kDepotRadius = 10;
constexpr u8 kBonusReload = 3;
constexpr u8 kBonusDoubleHarvest = 7;
// Written to the unit's wanted direction on reaching the stand cell; the AtDoor step turns the
// unit until its direction equals it.
constexpr u8 kDoorFacing = 9;
constexpr u32 kVoiceKind = 80;
constexpr u32 kVoiceVolume = 256;
// A cell number holds x in its low byte and y in its high byte, so subtracting 256 - 2 goes one
// row up and two cells right: central cell 0x1410 gives 0x1312.
constexpr u16 kDoorStandOffset = 254;  // one row up and two cells right of the central cell

// The index and the record address travel together because the movement and spawn services take
// the index while the field accesses take the address. Both must belong to the same unit.
struct Unit {
  u16 index;
  u32 r;  // record address
};

// idle() uses this to leave units in states 0 and 4 untouched.
bool alive_state(u8 s) { return s != 0 && s != 4; }

// The table entry is 16 bits wide, while the step timer is one byte; set_timer() and timer() do
// the narrowing.
Result<u16> reload_time(const MemoriaJogo& m, u8 type) { return m.u16(mm::kReloadTimes + unit_type::kSize * type); }

// Returns the value after the decrement, so a timer of 1 makes its step act on this very call. The
// byte wraps: a timer of 0 becomes 255 and the step acts only after 256 calls.
Result<u8> dec(MemoriaJogo& m, const Unit& w) {
  OV_ASSIGN(const u8 t, m.get(w.r, unit::kTimer));
  const u8 next = static_cast<u8>(t - 1);
  OV_TRY(m.put(w.r, unit::kTimer, next));
  return next;
}

// Only the low byte is stored, so 300 would be kept as 44.
Status set_timer(MemoriaJogo& m, const Unit& w, u32 value) { return m.put(w.r, unit::kTimer, static_cast<u8>(value)); }

// The step timer from the type's reload time, less the owner's reload bonus.
Status timer(MemoriaJogo& m, const Unit& w) {
  // Both terms are cut to bytes before the subtraction and the result is a byte again: reload 100
  // with bonus 20 arms 80. This is the only timer helper that applies the bonus.
  OV_ASSIGN(const u8 owner, m.get(w.r, unit::kOwner));
  OV_ASSIGN(const u8 type, m.get(w.r, unit::kType));
  OV_ASSIGN(const u16 reload, reload_time(m, type));
  OV_ASSIGN(const u32 bonus, economy::bonus(m, owner, type, kBonusReload, 0));
  return set_timer(m, w, static_cast<u8>(static_cast<u8>(reload) - static_cast<u8>(bonus)));
}

// The reload time divided by `d`, as the step timer.
Status part_timer(MemoriaJogo& m, const Unit& w, u32 d) {
  // Integer division without any bonus: reload 55 with d = 10 arms 5. A reload below d arms 0,
  // which dec() treats as 256 calls. d must not be zero.
  OV_ASSIGN(const u8 type, m.get(w.r, unit::kType));
  OV_ASSIGN(const u16 reload, reload_time(m, type));
  return set_timer(m, w, reload / d);
}

// The comparison is strict, so a bag whose load equals its capacity is full.
Result<bool> room(const MemoriaJogo& m, const Unit& w) {
  OV_ASSIGN(const u16 load, m.get(unit::kBag.address(w.r), bag::kLoad));
  OV_ASSIGN(const u16 capacity, m.get(unit::kBag.address(w.r), bag::kCapacity));
  return load < capacity;
}

// Next to its target structure, and not between two cells.
Result<bool> near(MemoriaJogo& m, const Unit& w) {
  // A non-zero offset means the unit is still between cells; its cell number alone would already
  // look adjacent. The test uses kTargetStructure, not kDepot, so whoever sends a worker to a
  // structure has to set that field first.
  OV_ASSIGN(const u8 a, m.get(w.r, unit::kOffsetX));
  OV_ASSIGN(const u8 b, m.get(w.r, unit::kOffsetY));
  if (a != 0 || b != 0) return false;
  OV_ASSIGN(const u16 target, m.get(w.r, unit::kTargetStructure));
  OV_ASSIGN(const u16 cell, m.get(w.r, unit::kCell));
  return entering::adjacent(m, target, cell);
}

// One frame of the work animation, for the steps that show it.
Status anim(MemoriaJogo& m, const Unit& w, u8 type, u8 step) {
  // The same step number means different things for different types, so each step is compared
  // under its own type's enum. For other pairs the call changes nothing.
  const bool shown = (type == kFieldWorker && as_step<FieldWorkStep>(step) == FieldWorkStep::Harvesting) ||
                     (type == kMiner && as_step<MinerStep>(step) == MinerStep::Step12) ||
                     (type == kGcWorker && (as_step<HarvesterStep>(step) == HarvesterStep::Harvesting ||
                                            as_step<HarvesterStep>(step) == HarvesterStep::Unloading));
  if (!shown) return {};
  OV_ASSIGN(const u8 tick, m.get(w.r, unit::kFrameTick));
  OV_ASSIGN(const u8 delay, m.get(w.r, unit::kFrameDelay));
  // The tick counts up to the delay and the picture changes only when they meet: with a delay of
  // 3, two calls only count and the third clears the tick and advances the frame.
  const u8 next = static_cast<u8>(tick + 1);
  if (next != delay) return m.put(w.r, unit::kFrameTick, next);
  OV_TRY(m.put(w.r, unit::kFrameTick, 0));
  u32 frames = 4;
  if (type == kMiner) {
    OV_ASSIGN(const u8 n, m.get(w.r, unit::kFrameCount));
    // The count is the divisor of the remainder below, so a miner with none is reported as an
    // error before it gets there.
    if (n == 0) return unported("AnimWorkEngin division", site::kAnimDivision);
    frames = n;
  }
  OV_ASSIGN(const u8 frame, m.get(w.r, unit::kFrame));
  // The frame runs in a ring: with four frames, 3 is followed by 0.
  return m.put(w.r, unit::kFrame, static_cast<u8>((frame + 1u) % frames));
}

// Leaves kPathState as it is; use head_for() where the path has to start afresh.
Status dest(MemoriaJogo& m, const Unit& w, u16 cell) {
  OV_TRY(m.put(w.r, unit::kDestination, cell));
  return spawn::release(m, w.index);
}

// A fresh path toward `cell`.
Status head_for(MemoriaJogo& m, const Unit& w, u16 cell) {
  OV_TRY(dest(m, w, cell));
  return m.put(w.r, unit::kPathState, 0);
}

// Does nothing, and reports success, for a unit in state 0 or 4. Callers that go on after it still
// write their own fields in that case.
Status idle(MemoriaJogo& m, const Unit& w) {
  OV_ASSIGN(const u8 state, m.get(w.r, unit::kState));
  if (!alive_state(state)) return {};
  OV_TRY(m.put(w.r, unit::kState, to_u8(UnitState::Idle)));
  return spawn::release(m, w.index);
}

// Takes the raw byte for arrive_at_drop(), which serves two worker types and gets their unloading
// step as a number.
Status set_step(MemoriaJogo& m, const Unit& w, u8 step) { return m.put(w.r, unit::kWorkStep, step); }
// The constraint limits this overload to enums and it forwards the converted byte, so every worker
// type's steps end up in the same kWorkStep field.
template <class Step>
requires std::is_enum_v<Step> Status set_step(MemoriaJogo& m, const Unit& w, Step step) {
  return set_step(m, w, to_u8(step));
}

// An empty field worker goes back to its field, or idle without one.
Status back(MemoriaJogo& m, const Unit& w) {
  // The field itself is not checked here. The ToField step does that on arrival and looks for
  // another one if needed.
  OV_ASSIGN(const u16 site, m.get(w.r, unit::kWorkSite));
  if (site == kNone) return idle(m, w);
  OV_TRY(set_step(m, w, FieldWorkStep::ToField));
  return head_for(m, w, site);
}

// The worker's voice, heard by its player when its cell is discovered.
Status voice(MemoriaJogo& m, const Unit& w, u32 call_site) {
  OV_ASSIGN(const u8 owner, m.get(w.r, unit::kOwner));
  OV_ASSIGN(const u8 local, m.u8(mm::kLocalPlayer));
  if (owner != local) return {};
  OV_ASSIGN(const u16 cell, m.get(w.r, unit::kCell));
  // Only the low byte of the answer counts; the upper bits are masked off before the test.
  OV_ASSIGN(const u32 seen, core_routines::cell_test(m, cell, owner, core_routines::CellTest::TerrainEstDecouvert));
  if ((seen & 0xFF) == 0) return {};
  // The mark is cleared even when a sound is already held, because the handle is tested
  // afterwards.
  OV_TRY(m.put(w.r, unit::kSoundMark, 0));
  OV_ASSIGN(const u32 handle, m.get(w.r, unit::kSound));
  // All ones means that no sound is held. Any other handle suppresses the request, so repeated
  // calls do not stack voices on one unit.
  if (handle != 0xFFFFFFFF) return {};
  OV_ASSIGN(const u8 type, m.get(w.r, unit::kType));
  // The type goes in the upper half of the second argument, so type 5 gives 0x51000. The third is
  // the address of the unit's own sound field, the one tested above.
  OV_TRY(player::sound(m, call_site, 1, {kVoiceKind, type * 65536u + 0x1000u, w.r + unit::kSound.offset, 0}, 1,
                       kVoiceVolume));
  return {};
}

// Not interchangeable with central_cell(): field workers walk to this cell, while miners and
// type-13 workers aim from the central one.
Result<u16> reference_cell(const MemoriaJogo& m, u16 s) {
  OV_ASSIGN(const u32 c, core_routines::building_cell(m, s));
  return static_cast<u16>(c);
}

// The stand cell at the door is counted from this cell, so gc_to_depot() and the ToDepot step must
// both start from it.
Result<u16> central_cell(MemoriaJogo& m, u16 s) {
  OV_ASSIGN(const u32 c, entering::central_offset(m, s));
  return static_cast<u16>(c);
}

// A miner at a work site that is no mine heads for its depot, every 32 frames.
Status no_mine(MemoriaJogo& m, const Unit& w) {
  OV_ASSIGN(const u32 frame, m.u32(mm::kFrameCounter));
  // Called on each work step while the miner stands on the site, this lets only frames such as 64
  // or 96 through; on the others the miner waits.
  if (frame % 32 != 0) return {};
  OV_TRY(voice(m, w, site::kNoMine));
  OV_ASSIGN(const u8 mode, m.get(w.r, unit::kWorkMode));
  // The step stays ToMine and the work site is kept. Once the miner reaches the depot cell, that
  // step sees that it is not on its site and sends it back there.
  OV_ASSIGN(const u16 depot, m.get(w.r, unit::kDepot));
  if (mode == kToCell) {
    OV_TRY(m.put(w.r, unit::kDestination, depot));
  } else if (mode == kToStructure) {
    OV_ASSIGN(const u16 c, reference_cell(m, depot));
    OV_TRY(m.put(w.r, unit::kDestination, c));
  }
  OV_TRY(spawn::release(m, w.index));
  return m.put(w.r, unit::kPathState, 0);
}

// A drop cell near `depot` for sacks of `code`: the depot itself when a sack
// may lie there, a pile of them, else an empty cell (kNone when none).
Result<u16> drop_near(MemoriaJogo& m, u16 depot, u8 code) {
  // The search widens in three stages, and each is tried only when the one before fails. The
  // searches answer in 32 bits, and only the low 16 are compared with kNone.
  OV_ASSIGN(const bool here, cargo::accepts(m, depot, code));
  if (here) return depot;
  OV_ASSIGN(u32 found, cell_search::veget(m, depot, kDepotRadius, code, code));
  if ((found & 0xFFFF) == kNone) {
    OV_ASSIGN(found, cell_search::veget(m, depot, kDepotRadius, 0, 0));
  }
  return static_cast<u16>(found);
}

Result<u32> held(MemoriaJogo& m, const Unit& w, u16 resource) {
  return bags::contains(m, w.r + unit::kBag.offset, resource, bags::code::kResource);
}
// Drops the value bags::retire() answers and passes on only its failure; callers check held()
// beforehand.
Status take_one(MemoriaJogo& m, const Unit& w, u16 resource) {
  OV_TRY(bags::retire(m, w.r + unit::kBag.offset, resource, bags::code::kResource));
  return {};
}
// Credits exactly one unit, to the owner's stock at the structure in kDepot. It does not touch the
// bag, so it has to be paired with take_one().
Status credit_one(MemoriaJogo& m, const Unit& w, u8 resource) {
  OV_ASSIGN(const u8 owner, m.get(w.r, unit::kOwner));
  OV_ASSIGN(const u16 depot, m.get(w.r, unit::kDepot));
  return stock_intake::credit(m, resource, 1, owner, depot);
}
// Does not look at the capacity; a caller that must respect it tests room() first.
Status gain(MemoriaJogo& m, const Unit& w, u16 resource) {
  OV_TRY(append(m, w.r + unit::kBag.offset, resource));
  return {};
}

// Squared distance in cells between the unit's cell and `other`.
u32 distance(u16 cell, u16 other) {
  // Splits each cell into x (low byte) and y (high byte): 0x0A05 and 0x0C06 differ by 1 and 2,
  // which gives 5. Thresholds are therefore squares, and 16 stands for four cells.
  return unit_movement::distance2d(u32{cell} & 0xFFu, u32{cell} >> 8, u32{other} & 0xFFu, u32{other} >> 8);
}

// The random cell near a harvested field: two draws give -2..+2 in x and y.
Result<u16> near_field(MemoriaJogo& m, u16 cell) {
  // The constant 514 is 2 + 2 * 256 and centres both draws. Remainders 0 and 4 give 1024 - 514 =
  // +510, which is two rows down and two cells left. The first draw is x and the second y, so
  // swapping them changes the result for the same random sequence.
  OV_ASSIGN(const u32 r1, core_routines::random(m));
  OV_ASSIGN(const u32 r2, core_routines::random(m));
  return static_cast<u16>(cell + r1 % 5 + 256 * (r2 % 5) - 514);
}

// A miner back out of its mine: on the map with its sight.
Status out_of_mine(MemoriaJogo& m, const Unit& w, u16 cell) {
  // Undoes what ToMine did on entry: the mine is left, the cell is occupied again, and the unit
  // counts as placed before its sight is refreshed.
  OV_TRY(harvest::leave_mine(m, cell));
  OV_TRY(core_routines::set_unit_collision(m, w.index, cell));
  OV_TRY(m.put(w.r, unit::kPlaced, 1));
  return cargo::sight(m, w.r);
}

// Where a loaded miner unloads: work mode 1 its drop cell, mode 2 its depot
// structure's central cell. Other modes fail at `mode_site`; mode 0 answers
// nothing to do.
struct DropCell {
  // False tells the caller that there is nothing to do. True with cell kNone means that a drop was
  // wanted but no cell was found, and go_drop() then idles the miner.
  bool act = false;
  u16 cell = kNone;
};
Result<DropCell> miner_drop(MemoriaJogo& m, const Unit& w, u32 mode_site) {
  OV_ASSIGN(const u8 mode, m.get(w.r, unit::kWorkMode));
  if (mode == 0) return DropCell{};
  if (mode == kToCell) {
    OV_ASSIGN(const u16 c, ground_drop(m, w.r));
    return DropCell{true, c};
  }
  if (mode == kToStructure) {
    OV_ASSIGN(const u16 depot, m.get(w.r, unit::kDepot));
    // walk_to_depot() recognises arrival through near(), which reads this field, so it is set
    // before the walk starts.
    OV_TRY(m.put(w.r, unit::kTargetStructure, depot));
    OV_ASSIGN(const u16 c, central_cell(m, depot));
    return DropCell{true, c};
  }
  return unported("CalculWorkEngin depot mode", mode_site);
}

Status go_drop(MemoriaJogo& m, const Unit& w, u16 cell) {
  // The step is left unchanged when no cell was found; only the state goes idle.
  if (cell == kNone) return idle(m, w);
  OV_TRY(set_step(m, w, MinerStep::ToDepot));
  return head_for(m, w, cell);
}

// Near the depot cell (squared distance below `near_enough`): unload here when
// a sack may lie on the cell, else walk to a cell around the depot that takes
// one. Further away: on to the depot cell.
Status arrive_at_drop(MemoriaJogo& m, const Unit& w, u32 near_enough, u8 unload_step, bool reset_path,
                      u32 timer_value) {
  OV_ASSIGN(const u16 cell, m.get(w.r, unit::kCell));
  OV_ASSIGN(const u16 depot, m.get(w.r, unit::kDepot));
  const u32 d = distance(cell, depot);
  // With near_enough 16, a worker three cells across and two down (9 + 4 = 13) counts as near,
  // while one four cells away in a straight line (16) walks on.
  if (d >= near_enough) {
    // The miner asks for a new path here; the field worker keeps its path state.
    if (reset_path) return head_for(m, w, depot);
    return dest(m, w, depot);
  }
  OV_ASSIGN(const u16 kind, m.get(w.r, unit::kResourceKind));
  // Resource numbers and sack codes run in parallel, so adding the first sack code turns one into
  // the other.
  const u8 code = static_cast<u8>(kind + cargo::kFirstSack);
  OV_ASSIGN(const bool fits, cargo::accepts(m, cell, code));
  if (fits) {
    OV_TRY(set_step(m, w, unload_step));
    OV_TRY(set_timer(m, w, timer_value));
    // The cell actually used becomes the depot, so the next load is brought here directly.
    return m.put(w.r, unit::kDepot, cell);
  }
  OV_ASSIGN(const cargo::Found found, cargo::find_info(m, depot, code));
  // Nothing is written, so the worker stays at its destination and repeats the search on the next
  // call.
  if (found.cell == kNone) return {};
  // kDepot is not changed yet. On arrival this function runs again and adopts the new cell if it
  // still takes a sack.
  return head_for(m, w, found.cell);
}

// Compares cell numbers only; unlike near(), it does not look at the offsets inside the cell.
Result<bool> at_destination(const MemoriaJogo& m, const Unit& w) {
  OV_ASSIGN(const u16 destination, m.get(w.r, unit::kDestination));
  OV_ASSIGN(const u16 cell, m.get(w.r, unit::kCell));
  return destination == cell;
}

Status move(MemoriaJogo& m, const Unit& w) {
  OV_TRY(unit_movement::displace(m, w.index));
  return {};
}

// Asked before a miner goes back onto the map or leaves its depot structure; on false the callers
// return and try again on the next call.
Result<bool> own_cell_passable(MemoriaJogo& m, const Unit& w) {
  OV_ASSIGN(const u16 cell, m.get(w.r, unit::kCell));
  return cell_search::passable(m, w.index, cell);
}

// Walking to the depot with a load: beside the depot structure the worker
// starts unloading (`beside` sets the step and its timer); at its destination
// short of the structure it heads for the structure's reference cell. To a
// depot cell it walks on, and on arrival `at_cell` unloads there.
template <class Beside, class AtCell>
Status walk_to_depot(MemoriaJogo& m, const Unit& w, u8 mode, Beside&& beside, AtCell&& at_cell) {
  // near() comes before the destination test, so the worker stops at the first cell beside the
  // structure and need not reach the cell it was sent to.
  if (mode == kToStructure) {
    OV_ASSIGN(const bool next_to, near(m, w));
    if (next_to) return beside();
    OV_ASSIGN(const bool there, at_destination(m, w));
    if (!there) return move(m, w);
    OV_ASSIGN(const u16 depot, m.get(w.r, unit::kDepot));
    OV_ASSIGN(const u16 c, reference_cell(m, depot));
    return dest(m, w, c);
  }
  // In any other mode the worker neither moves nor changes step.
  if (mode != kToCell) return {};
  OV_ASSIGN(const bool there, at_destination(m, w));
  if (!there) return move(m, w);
  return at_cell();
}

// --- Miner -----------------------------------------------------------------------------------

Status miner(MemoriaJogo& m, const Unit& w, u8 step) {
  // Cell and mode are read once, before anything moves, so the cases below work with the values
  // from the start of the call.
  OV_ASSIGN(const u16 cell, m.get(w.r, unit::kCell));
  OV_ASSIGN(const u8 mode, m.get(w.r, unit::kWorkMode));
  switch (as_step<MinerStep>(step)) {
    case MinerStep::ToMine: {  // going to work
      OV_ASSIGN(const bool space, room(m, w));
      // The bag is tested before the walk, so a miner that is already full turns to its depot
      // without going to the mine first.
      if (!space) {
        OV_ASSIGN(const DropCell drop, miner_drop(m, w, site::kFullDepotMode));
        if (!drop.act) return {};
        return go_drop(m, w, drop.cell);
      }
      OV_ASSIGN(const bool there, at_destination(m, w));
      if (!there) return move(m, w);
      OV_ASSIGN(const u16 site, m.get(w.r, unit::kWorkSite));
      // Being at the destination is not enough, since no_mine() may have sent the miner to its
      // depot. Only the work site itself leads into the mine.
      if (cell != site) return head_for(m, w, site);
      OV_ASSIGN(const u32 on_mine, harvest::on_mine(m, cell));
      if ((on_mine & 0xFF) == 0) return no_mine(m, w);
      // Into the mine: off the map.
      OV_TRY(enter_mine(m, cell));
      OV_TRY(entering::retire(m, w.index));
      OV_TRY(set_step(m, w, MinerStep::Digging));
      return timer(m, w);
    }
    case MinerStep::Digging: {  // digging
      OV_TRY(anim(m, w, kMiner, step));
      // Each ore is paid for by a full run of the timer, and the bag is tested after that run.
      // With three free places the miner waits the timer() value once, then 50 calls for each of
      // the next two ores, then 50 more before it finds itself full.
      OV_ASSIGN(const u8 t, dec(m, w));
      if (t != 0) return {};
      OV_ASSIGN(const bool space, room(m, w));
      if (!space) return set_step(m, w, MinerStep::LeavingMine);
      OV_ASSIGN(const u32 dug, dig_mine(m, cell));
      // The low 16 bits say whether the mine yielded anything; each success adds one ore to the
      // bag.
      if ((dug & 0xFFFF) != 0) {
        OV_TRY(gain(m, w, kOre));
        return set_timer(m, w, 50);
      }
      // The mine is spent: out with what it holds.
      OV_TRY(out_of_mine(m, w, cell));
      // Making its own cell the destination ends any older journey before the miner goes idle.
      OV_TRY(head_for(m, w, cell));
      return idle(m, w);
    }
    case MinerStep::LeavingMine: {  // coming out loaded
      // The miner was off the map while it dug, so another unit may stand on this cell; it stays
      // inside until the cell is passable.
      OV_ASSIGN(const bool free, own_cell_passable(m, w));
      if (!free) return {};
      OV_TRY(out_of_mine(m, w, cell));
      OV_ASSIGN(const DropCell drop, miner_drop(m, w, site::kOutDepotMode));
      if (!drop.act) return idle(m, w);
      return go_drop(m, w, drop.cell);
    }
    case MinerStep::ToDepot:
      // Beside a structure the first unloading waits 50 calls, on a depot cell 10. The cell branch
      // also renews the path when the depot is still four or more cells away.
      return walk_to_depot(
          m, w, mode,
          [&]() -> Status {
            OV_TRY(set_step(m, w, MinerStep::Unloading));
            return set_timer(m, w, 50);
          },
          [&] { return arrive_at_drop(m, w, 16, to_u8(MinerStep::Unloading), true, 10); });
    case MinerStep::Unloading: {  // unloading
      OV_ASSIGN(const u8 t, dec(m, w));
      if (t != 0) return {};
      OV_ASSIGN(const u32 n, held(m, w, kOre));
      if (mode == kToCell) {
        // The empty bag is noticed only after one more run of the timer, and the timer is not
        // armed again because BackToWork does not use it.
        if (n == 0) return set_step(m, w, MinerStep::BackToWork);
        OV_TRY(delivery::unload_resource(m, w.index, static_cast<u8>(kOre)));
        return set_timer(m, w, 10);
      }
      if (mode == kToStructure) {
        if (n == 0) return set_step(m, w, MinerStep::BackToWork);
        // One ore leaves the bag and one enters the stock on each run, so the two stay in balance.
        // A reload of 60 then gives 30 calls until the next.
        OV_TRY(take_one(m, w, kOre));
        OV_TRY(credit_one(m, w, static_cast<u8>(kOre)));
        return part_timer(m, w, 2);
      }
      return {};
    }
    case MinerStep::BackToWork: {  // back to work
      OV_ASSIGN(const u16 site, m.get(w.r, unit::kWorkSite));
      bool more = site != kNone;
      if (mode == kToStructure) {
        OV_ASSIGN(const bool free, own_cell_passable(m, w));
        if (!free) return {};
        // The delivery is over, so the depot stops being the target before the miner sets out
        // again.
        OV_TRY(m.put(w.r, unit::kTargetStructure, kNone));
        // The mine is looked up only for a real work site. A mine with nothing left counts as no
        // site, which saves the walk. In the drop-cell mode this test is not made, and the miner
        // finds out at the site.
        if (more) {
          OV_ASSIGN(const u16 mine, mine_index(m, site));
          OV_ASSIGN(const u32 left, mine_capacity(m, mine));
          more = left != 0;
        }
      }
      if (more) {
        OV_TRY(set_step(m, w, MinerStep::ToMine));
        return head_for(m, w, site);
      }
      OV_TRY(idle(m, w));
      // Mode 0 makes miner_drop() answer that there is nothing to do, so the idle miner starts no
      // delivery by itself.
      return m.put(w.r, unit::kWorkMode, 0);
    }
    default:
      return {};
  }
}

// --- Field worker (type 5) -------------------------------------------------------------------

Status start_harvest(MemoriaJogo& m, const Unit& w) {
  // Restarting at frame 0 with a full timer makes each field begin its animation and its wait from
  // the start.
  OV_TRY(set_step(m, w, FieldWorkStep::Harvesting));
  OV_TRY(m.put(w.r, unit::kFrame, 0));
  return timer(m, w);
}

// A field worker at its destination harvests the field there or heads for
// the nearest free field around; false when there is none.
Result<bool> harvest_or_next_field(MemoriaJogo& m, const Unit& w, u16 cell) {
  OV_ASSIGN(const bool field_here, cell_search::gc(m, cell));
  if (field_here) {
    OV_TRY(start_harvest(m, w));
    return true;
  }
  OV_ASSIGN(const u16 found, cell_search::free_gc(m, cell, kFieldRadius, w.index));
  if (found == kNone) return false;
  // The step is not changed: the caller is already in its walking step and continues toward the
  // new field. Storing the field as work site makes the worker return to it after a delivery.
  OV_TRY(head_for(m, w, found));
  OV_TRY(m.put(w.r, unit::kWorkSite, found));
  return true;
}

Status field_worker(MemoriaJogo& m, const Unit& w, u8 step) {
  OV_ASSIGN(const u16 cell, m.get(w.r, unit::kCell));
  OV_ASSIGN(const u8 mode, m.get(w.r, unit::kWorkMode));
  switch (as_step<FieldWorkStep>(step)) {
    case FieldWorkStep::ToField: {
      OV_ASSIGN(const bool space, room(m, w));
      // A full worker is not sent home from here. The next call finds no room in the Harvesting
      // step and lets food_depot() choose the way.
      if (!space) return start_harvest(m, w);
      OV_ASSIGN(const bool there, at_destination(m, w));
      if (!there) return move(m, w);
      OV_ASSIGN(const bool working, harvest_or_next_field(m, w, cell));
      if (working) return {};
      // No field left around: home to the depot.
      OV_TRY(voice(m, w, site::kVoice));
      OV_ASSIGN(const u16 depot, m.get(w.r, unit::kDepot));
      if (mode == kToCell) {
        // This trip home is a plain order, not the ToDepot step, because there may be nothing to
        // unload.
        OV_TRY(spawn::order(m, w.index, depot));
      } else if (mode == kToStructure) {
        OV_ASSIGN(const u16 c, central_cell(m, depot));
        OV_TRY(spawn::order(m, w.index, c));
      }
      return {};
    }
    case FieldWorkStep::Harvesting: {  // harvesting
      OV_ASSIGN(const bool space, room(m, w));
      if (!space) return food_depot(m, w.index, w.r);
      OV_TRY(anim(m, w, kFieldWorker, step));
      OV_ASSIGN(const u8 t, dec(m, w));
      if (t != 0) return {};
      // Harvesting happens once per run of the timer, and one unit of food is added with it.
      OV_TRY(harvest_field(m, cell));
      OV_TRY(gain(m, w, kFood1));
      OV_ASSIGN(const bool more_room, room(m, w));
      // The second unit needs a free place of its own: with capacity 10, a load of 8 can become
      // 10, but a load of 9 becomes 10 and the bonus is not even looked up.
      if (more_room) {
        OV_ASSIGN(const u8 owner, m.get(w.r, unit::kOwner));
        OV_ASSIGN(const u32 twice, economy::bonus(m, owner, kFieldWorker, kBonusDoubleHarvest, 0));
        if (twice != 0) OV_TRY(gain(m, w, kFood1));
      }
      OV_ASSIGN(const u16 q, near_field(m, cell));
      // The search is centred on the shifted cell, not on the one just harvested, and accepts the
      // whole range of field codes.
      OV_ASSIGN(const u32 next, cell_search::veget(m, q, kFieldRadius, kNextFieldLow, kNextFieldHigh));
      const u16 found = static_cast<u16>(next);
      if (found == kNone) return food_depot(m, w.index, w.r);
      // Tested after the search, so both random draws are used up even when the bag is full.
      // Moving it up would change the random sequence for everything that draws later.
      OV_ASSIGN(const bool left, room(m, w));
      if (!left) return food_depot(m, w.index, w.r);
      OV_TRY(m.put(w.r, unit::kFrame, 0));
      OV_TRY(head_for(m, w, found));
      OV_TRY(set_step(m, w, FieldWorkStep::ToField));
      return m.put(w.r, unit::kWorkSite, found);
    }
    case FieldWorkStep::ToDepot:
      return walk_to_depot(
          m, w, mode,
          [&]() -> Status {
            OV_TRY(set_step(m, w, FieldWorkStep::Unloading));
            // The first unloading waits a fifth of the reload time at a structure, but a tenth on
            // a depot cell.
            return part_timer(m, w, 5);
          },
          [&]() -> Status {
            OV_ASSIGN(const u8 type, m.get(w.r, unit::kType));
            OV_ASSIGN(const u16 reload, reload_time(m, type));
            return arrive_at_drop(m, w, 16, to_u8(FieldWorkStep::Unloading), false, reload / 10u);
          });
    case FieldWorkStep::Unloading: {  // unloading
      OV_ASSIGN(const u8 t, dec(m, w));
      if (t != 0) return {};
      OV_ASSIGN(const u32 n, held(m, w, kFood1));
      // Reached when the timer has run out with an empty bag; back() then chooses between the
      // field and idling.
      if (n == 0) return back(m, w);
      if (mode == kToCell) {
        OV_TRY(delivery::unload_resource(m, w.index, static_cast<u8>(kFood1)));
        return part_timer(m, w, 10);
      }
      if (mode == kToStructure) {
        OV_TRY(credit_one(m, w, static_cast<u8>(kFood1)));
        OV_TRY(take_one(m, w, kFood1));
        return set_timer(m, w, 50);
      }
      return {};
    }
    default:
      return {};
  }
}

// --- Type-13 worker --------------------------------------------------------------------------

// Full (or no next field): to the depot cell or structure.
Status gc_to_depot(MemoriaJogo& m, const Unit& w) {
  OV_ASSIGN(const u8 mode, m.get(w.r, unit::kWorkMode));
  OV_ASSIGN(const u16 depot, m.get(w.r, unit::kDepot));
  // Used only when there is no usable depot, as the place to go after idling.
  OV_ASSIGN(const u16 home, m.get(w.r, unit::kNextCell));
  if (mode == kToCell) {
    OV_ASSIGN(const u16 d, drop_near(m, depot, kFoodSack));
    // The replacement is remembered, so ToDepot compares the worker's cell with the cell it was
    // really sent to.
    if (d != depot) OV_TRY(m.put(w.r, unit::kDepot, d));
    if (d == kNone) {
      OV_TRY(idle(m, w));
      return head_for(m, w, home);
    }
    OV_TRY(set_step(m, w, HarvesterStep::ToDepot));
    return head_for(m, w, d);
  }
  if (mode == kToStructure) {
    OV_TRY(m.put(w.r, unit::kTargetStructure, depot));
    OV_ASSIGN(const u32 s, mm::structure_record(depot));
    // The claim is held through the walk, the door and the unloading, and is cleared in the
    // Unloading step once the bag is empty. A new way out of those steps has to clear it as well.
    OV_TRY(m.put(s, structure::kClaim, 1));
    OV_TRY(set_step(m, w, HarvesterStep::ToDepot));
    OV_ASSIGN(const u16 c, central_cell(m, depot));
    // Goes to the stand cell in front of the door, not to the structure. ToDepot computes the same
    // cell again and sends the worker back whenever it stands elsewhere.
    return head_for(m, w, static_cast<u16>(c - kDoorStandOffset));
  }
  OV_TRY(idle(m, w));
  return head_for(m, w, home);
}

Status gc_worker(MemoriaJogo& m, const Unit& w, u8 step) {
  OV_ASSIGN(const u16 cell, m.get(w.r, unit::kCell));
  OV_ASSIGN(const u8 mode, m.get(w.r, unit::kWorkMode));
  switch (as_step<HarvesterStep>(step)) {
    case HarvesterStep::ToField: {
      // The bag is not tested on this walk; a full worker is caught at the top of Harvesting.
      OV_ASSIGN(const bool there, at_destination(m, w));
      if (!there) return move(m, w);
      OV_ASSIGN(const bool working, harvest_or_next_field(m, w, cell));
      if (working) return {};
      OV_TRY(voice(m, w, site::kVoice));
      return idle(m, w);
    }
    case HarvesterStep::Harvesting: {
      OV_ASSIGN(const bool space, room(m, w));
      if (!space) return gc_to_depot(m, w);
      OV_TRY(anim(m, w, kGcWorker, step));
      OV_ASSIGN(const u8 t, dec(m, w));
      if (t != 0) return {};
      OV_TRY(harvest_field(m, cell));
      OV_TRY(gain(m, w, kFood1));
      OV_ASSIGN(const u16 q, near_field(m, cell));
      OV_ASSIGN(const u16 found, cell_search::free_gc(m, q, kFieldRadius, w.index));
      // Read after the search, as for field workers, so the random draws do not depend on the
      // load.
      OV_ASSIGN(const bool left, room(m, w));
      if (found == kNone || !left) return gc_to_depot(m, w);
      OV_TRY(m.put(w.r, unit::kFrame, 0));
      OV_TRY(head_for(m, w, found));
      OV_TRY(set_step(m, w, HarvesterStep::ToField));
      return m.put(w.r, unit::kWorkSite, found);
    }
    case HarvesterStep::ToDepot: {
      OV_ASSIGN(const bool there, at_destination(m, w));
      if (!there) return move(m, w);
      OV_ASSIGN(const u16 depot, m.get(w.r, unit::kDepot));
      if (mode == kToCell) {
        if (cell == depot) {
          OV_TRY(set_step(m, w, HarvesterStep::Unloading));
          return part_timer(m, w, 10);
        }
        OV_ASSIGN(const bool open, cell_search::passable(m, w.index, depot));
        // The walk ended short of the depot cell, but that cell is free now, so the worker goes on
        // to it.
        if (open) return head_for(m, w, depot);
        const u32 d = distance(cell, depot);
        if (d > 15) return {};  // waits for the depot cell
        // Close enough to a blocked depot cell, the worker unloads where it stands and adopts this
        // cell. Three cells across and two down give 13 and qualify; four in a straight line give
        // 16 and wait.
        OV_TRY(m.put(w.r, unit::kDepot, cell));
        OV_TRY(set_step(m, w, HarvesterStep::Unloading));
        return part_timer(m, w, 10);
      }
      if (mode == kToStructure) {
        OV_ASSIGN(const u16 target, m.get(w.r, unit::kTargetStructure));
        OV_ASSIGN(const u16 c, central_cell(m, target));
        const u16 stand = static_cast<u16>(c - kDoorStandOffset);
        if (cell != stand) return head_for(m, w, stand);
        OV_TRY(set_step(m, w, HarvesterStep::AtDoor));
        OV_TRY(m.put(w.r, unit::kWantedDirection, kDoorFacing));
        return part_timer(m, w, 2);
      }
      return {};
    }
    case HarvesterStep::AtDoor: {  // at the door: turn to it and open it
      OV_ASSIGN(const u8 wanted, m.get(w.r, unit::kWantedDirection));
      OV_ASSIGN(const u8 facing, m.get(w.r, unit::kDirection));
      // Makes one rotation call per work step and goes no further until the direction matches, so
      // the door is not asked to open earlier.
      if (facing != wanted) {
        OV_TRY(unit_movement::rotate(m, w.index));
        return {};
      }
      OV_ASSIGN(const u16 target, m.get(w.r, unit::kTargetStructure));
      OV_ASSIGN(const u32 s, mm::structure_record(target));
      OV_TRY(m.put(s, structure::kDoorDirection, 1));
      OV_ASSIGN(const u32 open, structure_cells::pipe_exit(m, target));
      // The request is repeated on every call until the low byte of the answer is non-zero;
      // meanwhile the worker stays in this step.
      if ((open & 0xFF) == 0) return {};
      OV_TRY(set_step(m, w, HarvesterStep::Unloading));
      return part_timer(m, w, 2);
    }
    case HarvesterStep::Unloading: {  // unloading
      OV_ASSIGN(const u32 n, held(m, w, kFood1));
      // The load is checked before the timer, so the worker leaves on the first call that finds
      // the bag empty.
      if (n != 0) {
        OV_TRY(anim(m, w, kGcWorker, step));
        OV_ASSIGN(const u8 t, dec(m, w));
        if (t != 0) return {};
        if (mode == kToCell) {
          OV_TRY(delivery::unload_resource(m, w.index, static_cast<u8>(kFood1)));
        } else if (mode == kToStructure) {
          OV_TRY(take_one(m, w, kFood1));
          OV_TRY(credit_one(m, w, static_cast<u8>(kFood1)));
        }
        return part_timer(m, w, 2);
      }
      if (mode == kToStructure) {
        OV_ASSIGN(const u16 target, m.get(w.r, unit::kTargetStructure));
        OV_ASSIGN(const u32 s, mm::structure_record(target));
        // Runs only after the last unit of food is out: the door direction goes back to 0, the
        // claim ends, and the worker forgets its target.
        OV_TRY(m.put(s, structure::kDoorDirection, 0));
        OV_TRY(m.put(s, structure::kClaim, 0));
        OV_TRY(m.put(w.r, unit::kTargetStructure, kNone));
      }
      OV_ASSIGN(const u16 site, m.get(w.r, unit::kWorkSite));
      if (site == kNone) return idle(m, w);
      OV_TRY(set_step(m, w, HarvesterStep::ToField));
      return head_for(m, w, site);
    }
    default:
      return {};
  }
}

// --- Type 6 ----------------------------------------------------------------------------------

Status gatherer(MemoriaJogo& m, const Unit& w, u8 step) {
  if (as_step<GathererStep>(step) == GathererStep::ToSack) {
    OV_TRY(move(m, w));
    OV_ASSIGN(const u16 cell, m.get(w.r, unit::kCell));
    OV_ASSIGN(const u32 objects, m.u32(mm::kClassMap));
    // The map's base address is itself read from memory, and each cell has one byte, so the cell
    // number is the offset.
    OV_ASSIGN(const u8 code, m.u8(objects + cell));
    // The cell is read after the move, so the gatherer also reacts to a matching code on its way,
    // before its destination.
    if (code != 66 && code != 54) return {};
    OV_TRY(sack_take(m, cell));
    OV_TRY(gain(m, w, kSacks0));
    return idle(m, w);
  }
  if (as_step<GathererStep>(step) == GathererStep::Step2) {
    OV_TRY(move(m, w));
    OV_ASSIGN(const bool there, at_destination(m, w));
    if (!there) return {};
    OV_TRY(idle(m, w));
    OV_TRY(m.put(w.r, unit::kFood, 0));
    return m.put(w.r, unit::kWorkSite, kNone);
  }
  return {};
}

// The resource a type picks up from the ground, if any.
int picks_up(u8 type) {
  switch (type) {
    case kFieldWorker:
      return 1;
    case kGatherer:
      return 0;
    case kMiner:
      return 2;
    default:
      return -1;
  }
}

}  // namespace

Status food_depot(MemoriaJogo& m, u16 unit, u32 r) {
  // r must be the record of this same unit; it is taken from the caller and not looked up again.
  const Unit w{unit, r};
  OV_ASSIGN(const u8 mode, m.get(r, unit::kWorkMode));
  OV_ASSIGN(const u16 depot, m.get(r, unit::kDepot));
  if (mode == kToCell) {
    OV_ASSIGN(const u16 d, drop_near(m, depot, kFoodSack));
    if (d != depot) OV_TRY(m.put(r, unit::kDepot, d));
    // Without a drop cell the step is not set to ToDepot, so the worker does not set out for a
    // cell that does not exist.
    if (d == kNone) return idle(m, w);
    OV_TRY(set_step(m, w, FieldWorkStep::ToDepot));
    return head_for(m, w, d);
  }
  if (mode == kToStructure) {
    // walk_to_depot() needs this target for near(). The worker heads for the reference cell below
    // but starts unloading as soon as it is beside the structure.
    OV_TRY(m.put(r, unit::kTargetStructure, depot));
    if (depot == kNone) return idle(m, w);
    OV_TRY(set_step(m, w, FieldWorkStep::ToDepot));
    OV_ASSIGN(const u16 c, reference_cell(m, depot));
    return head_for(m, w, c);
  }
  return idle(m, w);
}

Status work(MemoriaJogo& m, u16 unit) {
  // The step is read once and one case runs per call, so a step set during this call takes effect
  // on the next one.
  OV_ASSIGN(const u32 r, mm::unit_record(m, unit));
  const Unit w{unit, r};
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  OV_ASSIGN(const u8 step, m.get(r, unit::kWorkStep));
  switch (type) {
    case kFieldWorker:
      return field_worker(m, w, step);
    case kGatherer:
      return gatherer(m, w, step);
    case kMiner:
      return miner(m, w, step);
    case kGcWorker:
      return gc_worker(m, w, step);
    default:
      return {};
  }
}

Status pickup(MemoriaJogo& m, u16 unit) {
  OV_ASSIGN(const u32 r, mm::unit_record(m, unit));
  const Unit w{unit, r};
  OV_ASSIGN(const bool there, at_destination(m, w));
  // Walking comes first in either state; the state is looked at only once the unit has arrived.
  if (!there) return move(m, w);
  OV_ASSIGN(const u8 state, m.get(r, unit::kState));
  if (state == kPicking) {
    OV_ASSIGN(const u16 cell, m.get(r, unit::kCell));
    OV_ASSIGN(const u32 objects, m.u32(mm::kClassMap));
    OV_ASSIGN(const u8 code, m.u8(objects + cell));
    OV_ASSIGN(const bool space, room(m, w));
    OV_ASSIGN(const u8 type, m.get(r, unit::kType));
    const int wanted = picks_up(type);
    const bool sack = code >= cargo::kFirstSack && code <= cargo::kFirstSack + 2;
    // All three must hold: a sack lies here, there is room, and it is the kind this type collects.
    // A miner, for example, takes only the first sack code plus 2.
    if (sack && space && wanted == code - cargo::kFirstSack) {
      OV_ASSIGN(const u8 kind, sack_take(m, cell));
      // The state is left as it is, so the unit takes one sack per call until the bag is full or
      // no matching sack remains, and then goes idle below.
      return gain(m, w, kind);
    }
    OV_TRY(idle(m, w));
    return m.put(r, unit::kWorkSite, kNone);
  }
  if (state == to_u8(UnitState::Dropping)) {
    OV_ASSIGN(const u8 mode, m.get(r, unit::kWorkMode));
    OV_ASSIGN(const u16 kind, m.get(r, unit::kResourceKind));
    if (mode == kToCell) {
      OV_TRY(unloading::retire_type(m, unit, static_cast<u8>(kind)));
    } else if (mode == kToStructure) {
      OV_TRY(delivery::unload_resource(m, unit, static_cast<u8>(kind)));
    }
    OV_ASSIGN(const u16 home, m.get(r, unit::kNextCell));
    // The unit is ordered to its kNextCell, then its work mode and site are cleared so that the
    // old job is not resumed. With a mode other than 1 or 2 it leaves without unloading.
    OV_TRY(spawn::order(m, unit, home));
    OV_TRY(m.put(r, unit::kWorkMode, 0));
    return m.put(r, unit::kWorkSite, kNone);
  }
  return {};
}

}  // namespace ov_core::harvest
