/*
 * Keeps projectiles as records in a fixed table of the game image, from launch through flight to
 * hit and end. init() finds a free slot and set() fills it: write_start() lays down the common
 * fields, then line() prepares the stepping state for kinds that fly. calcul_plain() advances the
 * animation frames once, then makes many passes in which advance() picks by kind between waiting,
 * flying and ending. Arrivals reach the damage function through impact() or area_arrival(), and
 * may launch further projectiles through init(). All state between passes lives in the record, so
 * the order of writes matters: line() reads what write_start() wrote, and a projectile that
 * launches others at its end gives up its own slot afterwards.
 */
#include "combat/projectiles.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <type_traits>

#include "combat/damage.hpp"
#include "combat/hit_common.hpp"
#include "combat/projectiles_internal.hpp"
#include "services/core_routines.hpp"
#include "spells/spell_projectile_lifecycle.hpp"
#include "spells/spell_queries.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/projectile_record.hpp"

namespace ov_core::projectiles {

namespace {

// A cell number holds the column in its low byte and the row in the next: 0x0503 is column 3, row
// 5.
constexpr u32 cell_x(u32 c) { return c & 0xFFu; }
constexpr u32 cell_y(u32 c) { return (c >> 8) & 0xFFu; }

// Keeps the low 16 bits, so a negative step or error term is stored in two's complement and comes
// back signed when flight() reads it as i16.
Status set_i16(MemoriaJogo& mem, u32 r, record::Field<i16> field, i32 v) {
  return mem.put(r, field, static_cast<i16>(v & 0xFFFF));
}

// The launch of a follow-up or explosion, copying damage, variant and arc.
Result<Launch> inherited(const MemoriaJogo& mem, u32 r, u8 kind, u16 source, u16 target, u16 ox, u16 oy) {
  // Mode, amount, variant and arc come from the record as it stands now, so the call must precede
  // any change to those fields. Source, target and offsets are the caller's: a follow-up repeats
  // its parent's, an explosion passes zero offsets.
  Launch l;
  l.kind = kind;
  l.source = source;
  l.target = target;
  OV_ASSIGN(l.mode, mem.get(r, projectile::kMode));
  OV_ASSIGN(l.amount, mem.get(r, projectile::kAmount));
  OV_ASSIGN(l.variant, mem.get(r, projectile::kVariant));
  l.offset_x = ox;
  l.offset_y = oy;
  OV_ASSIGN(l.arc, mem.get(r, projectile::kArc));
  return l;
}

// One of the three explosion kinds 6 to 8, by a random number.
u8 explosion(u32 r) { return static_cast<u8>(to_u8(ProjectileKind::Explosion6) + r % 3u); }

// Scorches bare ground: terrain class 0 becomes 56 to 61 and loses its object.
Status mark_ground(MemoriaJogo& mem, u16 cell, u32 r) {
  // Both maps hold one byte per cell behind a base address kept in the image, which is why the
  // base is read before the cell can be addressed.
  OV_ASSIGN(const u32 terrain, mem.u32(memory_map::kClassMap));
  OV_ASSIGN(const u8 cls, mem.u8(terrain + cell));
  // Only class 0 is changed, and the new class is never 0, so a second explosion ending on the
  // same target leaves both the ground and the object map as they are.
  if (cls != 0) return {};
  // The remainder picks the class: r = 13 gives 13 % 6 = 1, so the cell becomes class 57.
  OV_TRY(mem.set_u8(terrain + cell, static_cast<u8>(56u + r % 6u)));
  OV_ASSIGN(const u32 objects, mem.u32(memory_map::kObjectMap));
  return mem.set_u8(objects + cell, 0);
}

// The span must hold at least nine words in exactly this order, the one launch() packs them in.
// Each word is cut to its field's width, so higher bits are dropped without an error.
Launch launch_of(std::span<const u32> a) {
  Launch l;
  l.kind = static_cast<u8>(a[0]);
  l.source = static_cast<u16>(a[1]);
  l.target = static_cast<u16>(a[2]);
  l.mode = static_cast<u8>(a[3]);
  l.amount = static_cast<u16>(a[4]);
  l.variant = static_cast<u8>(a[5]);
  l.offset_x = static_cast<u16>(a[6]);
  l.offset_y = static_cast<u16>(a[7]);
  l.arc = static_cast<u8>(a[8]);
  return l;
}

// Kind 33 at frame 20: an explosion on or next to the target, then the hit there.
Status burst(MemoriaJogo& mem, u32 r, DamageFn damage) {
  // The target is read once, before it is overwritten below: the offsets are taken around it and
  // the explosion keeps it as its own target.
  OV_ASSIGN(const u16 d, mem.get(r, projectile::kTarget));
  // One time in two the explosion lands on a cell next to the target.
  OV_ASSIGN(const u32 r1, core_routines::random(mem));
  u16 v = d;
  // The number of draws depends on the first one: an even number costs two more, row before
  // column. Changing their count or order would shift every later result of the shared generator.
  if (r1 % 2 == 0) {
    OV_ASSIGN(const u32 r2, core_routines::random(mem));
    OV_ASSIGN(const u32 r3, core_routines::random(mem));
    const u32 y = cell_y(d);
    const u32 x = cell_x(d);
    // At a map edge only two rows or columns are available, so the choice shrinks with the clamped
    // start. For target 0x0500 (column 0, row 5) the row is 4 + r2 % 3 and the column 0 + r3 % 2,
    // which never leaves the map. The target itself is among the possible results.
    const u32 m = (y >= 1 && y <= 254) ? 3 : 2;
    const u32 n = (x >= 1 && x <= 254) ? 3 : 2;
    const u32 yy = (y > 0 ? y - 1 : 0) + r2 % m;
    const u32 xx = (x > 0 ? x - 1 : 0) + r3 % n;
    v = static_cast<u16>(xx + 256 * yy);
  }
  // An explosion launched there.
  OV_ASSIGN(const u32 r4, core_routines::random(mem));
  OV_ASSIGN(const Launch l, inherited(mem, r, explosion(r4), v, d, 0, 0));
  // This record is still active here, so init() must find another slot for the explosion; with a
  // full table there is none and the hit below still happens.
  OV_TRY(init(mem, l, damage));
  // The hit lands there, and this projectile ends.
  OV_TRY(mem.put(r, projectile::kTarget, v));
  // impact() takes its cell from the record, so the chosen cell has to be stored as the target
  // first.
  OV_TRY(impact(mem, r, damage));
  return mem.put(r, projectile::kActive, 0);
}

// One pixel of flight, the follow-up launch and the arrival.
Status flight(MemoriaJogo& mem, u32 r, u8 kind, DamageFn damage) {
  // One more step.
  OV_ASSIGN(const u8 step0, mem.get(r, projectile::kStep));
  // The counter is one byte and wraps after 255, but a follow-up cannot start twice because its
  // pending flag is cleared at the launch.
  const u8 step = static_cast<u8>(step0 + 1u);
  OV_TRY(mem.put(r, projectile::kStep, step));
  // The follow-up kind starts at its step.
  OV_ASSIGN(const u8 pending, mem.get(r, projectile::kFollowUp));
  OV_ASSIGN(const u8 at, mem.get(r, projectile::kFollowStep));
  // The step was raised before this test, so a follow step of 15 matches on the fifteenth call.
  // The follow-up starts at the parent's source and trails it along the same line.
  if (pending != 0 && at == step) {
    OV_ASSIGN(const u16 src, mem.get(r, projectile::kSource));
    OV_ASSIGN(const u16 dst, mem.get(r, projectile::kTarget));
    OV_ASSIGN(const u16 ox, mem.get(r, projectile::kOffsetX));
    OV_ASSIGN(const u16 oy, mem.get(r, projectile::kOffsetY));
    // The follow-up is the next kind number, which makes chains: kind 1 launches 2, then 3, 4 and
    // 5, each from its predecessor. Kind 5 ends the chain because set() gives it no pending
    // follow-up.
    OV_ASSIGN(const Launch l, inherited(mem, r, static_cast<u8>(kind + 1u), src, dst, ox, oy));
    OV_TRY(init(mem, l, damage));
    OV_TRY(mem.put(r, projectile::kFollowUp, 0));
  }
  // Arrival.
  OV_ASSIGN(const u16 left, mem.get(r, projectile::kStepsLeft));
  // Tested before moving, so a line of 96 steps moves on 96 calls and arrives on the 97th. A line
  // of length zero arrives on its first call.
  if (left == 0) {
    switch (as_projectile_kind(kind)) {
      case ProjectileKind::Kind9:
      case ProjectileKind::Kind17:
      case ProjectileKind::Kind21:
      case ProjectileKind::Kind23:
        OV_TRY(impact(mem, r, damage));
        break;
      case ProjectileKind::Kind20:
      case ProjectileKind::Kind22:
        OV_TRY(area_arrival(mem, r, damage));
        break;
      case ProjectileKind::Kind1: {
        // The hit comes before the draw for the explosion, and the target is read after it.
        OV_TRY(impact(mem, r, damage));
        OV_ASSIGN(const u32 rnd, core_routines::random(mem));
        OV_ASSIGN(const u16 dst, mem.get(r, projectile::kTarget));
        OV_ASSIGN(const Launch l, inherited(mem, r, explosion(rnd), dst, dst, 0, 0));
        OV_TRY(init(mem, l, damage));
        break;
      }
      // The trailing kinds of a chain end here without damage; their leader, kind 1 or 9, carries
      // the hit.
      default:
        break;  // no hit
    }
    // Cleared last on purpose of slot order: were it cleared before the launches above, init()
    // could hand this very slot to the explosion and this write would then end it.
    return mem.put(r, projectile::kActive, 0);
  }
  // One pixel along the line.
  OV_ASSIGN(const i16 e, mem.get(r, projectile::kError));
  OV_ASSIGN(const u32 packed, mem.get(r, projectile::kPacked));
  u32 p = 0;
  // The error term decides the move: below zero only the major axis advances, otherwise both do.
  // Each branch adds its own increment, which keeps the path within a pixel of the true line.
  if (e < 0) {
    OV_ASSIGN(const i16 step_straight, mem.get(r, projectile::kStraight));
    OV_ASSIGN(const i16 inc, mem.get(r, projectile::kErrorStraight));
    // The step is sign-extended before the unsigned addition, so a step of -8192 wraps modulo 2^32
    // and moves up one row.
    p = packed + static_cast<u32>(static_cast<i32>(step_straight));
    OV_TRY(set_i16(mem, r, projectile::kError, e + inc));
  } else {
    OV_ASSIGN(const i16 step_diagonal, mem.get(r, projectile::kDiagonal));
    OV_ASSIGN(const i16 inc, mem.get(r, projectile::kErrorDiagonal));
    p = packed + static_cast<u32>(static_cast<i32>(step_diagonal));
    OV_TRY(set_i16(mem, r, projectile::kError, e + inc));
  }
  OV_TRY(mem.put(r, projectile::kPacked, p));
  // The low 13 bits are the pixel column and the rest the row: 8192 * 176 + 112 unpacks to x 112,
  // y 176.
  OV_TRY(mem.put(r, projectile::kX, static_cast<u16>(p & 0x1FFFu)));
  OV_TRY(mem.put(r, projectile::kStepsLeft, static_cast<u16>(left - 1u)));
  OV_TRY(mem.put(r, projectile::kY, static_cast<u16>(p >> 13)));
  OV_ASSIGN(const u8 arc, mem.get(r, projectile::kArc));
  if (arc != 0) {
    OV_ASSIGN(const u32 height, mem.get(r, projectile::kHeight));
    OV_ASSIGN(const u16 rise, mem.get(r, projectile::kHeightStep));
    // The height grows by the step line() computed, so it has to be set up there before an arc can
    // rise.
    OV_TRY(mem.put(r, projectile::kHeight, height + rise));
  }
  return {};
}

}  // namespace

// The damage function used against the real game state. hit_near() passes the record's amount
// field in the place called `attacker` here, and also compares against this function's address to
// decide whether gathered units may be used.
Result<u32> hit_cell(MemoriaJogo& mem, u16 cell, u8 mode, u16 attacker, bool flag) {
  OV_TRY(damage::impact_mode(mem, cell, mode, attacker, flag));
  return 0u;
}

Result<u32> slot_record(const MemoriaJogo& mem, u32 slot) {
  if (slot >= projectile::kSlots) return unported("ProjectileSet slot outside pool", addr::kSetRoutine);
  OV_ASSIGN(const u32 table, mem.u32(memory_map::kProjectileTable));
  const u64 at = u64{table} + u64{projectile::kSize} * slot;
  // The sum is made in 64 bits so that a table base near the top of the address space is refused
  // instead of wrapping to a low address; the record's whole length must fit.
  if (at + projectile::kSize > 0x100000000ull) return fail(EngineError::address_overflow());
  return static_cast<u32>(at);
}

namespace {

// The first word is the slot and the other nine are the launch, hence the shifted span.
Result<u32> r_projectile_set(MemoriaJogo& mem, std::span<const u32> args) {
  return set(mem, args[0], launch_of(args.subspan(1)));
}
Result<u32> r_projectile_init(MemoriaJogo& mem, std::span<const u32> args) { return init(mem, launch_of(args)); }
Result<u32> r_projectile_lineaire(MemoriaJogo& mem, std::span<const u32> args) {
  OV_TRY(line_of_slot(mem, args[0]));
  return 0u;
}
Result<u32> r_projectile_calcul(MemoriaJogo& mem, std::span<const u32>) { return calcul(mem); }

// The number beside each name is the count of argument words, and it matches what the handler
// reads: a slot plus nine launch words, nine, one and none. A handler that reads more needs its
// number raised too.
constexpr frame::NamedRoutine kRoutines[] = {
    {"ProjectileSet", 10, r_projectile_set},
    {"ProjectileInit", 9, r_projectile_init},
    {"ProjectileLineaire", 1, r_projectile_lineaire},
    {"ProjectileCalcul", 0, r_projectile_calcul},
};

}  // namespace

frame::ProviderTable routines() { return {kRoutines, "Unknown Combat frame provider", addr::kProvider}; }

Result<u32> call(MemoriaJogo& mem, std::string_view name, std::span<const u32> args) {
  return frame::call_at(frame::Provider::Combat, mem, name, args);
}

Status launch(MemoriaJogo& mem, u32 kind, u32 source, u32 target, u32 mode, u32 amount, u32 variant, u32 offset_x,
              u32 offset_y, u32 arc) {
  // The order must stay that of launch_of(), which reads the words by position.
  const std::array<u32, 9> words = {kind, source, target, mode, amount, variant, offset_x, offset_y, arc};
  // The slot number is dropped, so a full table looks like success to the caller: nothing is
  // launched and no error comes back.
  OV_TRY(init(mem, launch_of(words)));
  return {};
}

Status line_of_slot(MemoriaJogo& mem, u32 slot) {
  OV_ASSIGN(const u32 r, slot_record(mem, slot));
  return line(mem, r);
}

// Writes the fields common to all kinds and marks the slot active. The follow step and the line's
// fields are not reset, so they keep the slot's earlier values until set() or line() writes them;
// a kind that flies must therefore go through line().
Status write_start(MemoriaJogo& mem, u32 r, const Launch& l) {
  OV_TRY(mem.put(r, projectile::kKind, l.kind));
  OV_TRY(mem.put(r, projectile::kSource, l.source));
  OV_TRY(mem.put(r, projectile::kTarget, l.target));
  OV_TRY(mem.put(r, projectile::kArc, l.arc));
  // Cells are 32 pixels wide: source 0x0503 with an x offset of 16 starts at 16 + 32 * 3 = 112.
  OV_TRY(mem.put(r, projectile::kX, static_cast<u16>(l.offset_x + 32u * cell_x(l.source))));
  // Makes the projectile sit out the pass it was launched in; set() takes the mark back for some
  // kinds.
  OV_TRY(mem.put(r, projectile::kNew, 1));
  OV_TRY(mem.put(r, projectile::kHeight, 0));
  OV_TRY(mem.put(r, projectile::kHeightStep, 0));
  OV_TRY(mem.put(r, projectile::kActive, 1));
  OV_TRY(mem.put(r, projectile::kFrame, 0));
  OV_TRY(mem.put(r, projectile::kStep, 0));
  OV_TRY(mem.put(r, projectile::kLaunchA, 12));
  OV_TRY(mem.put(r, projectile::kY, static_cast<u16>(l.offset_y + 32u * cell_y(l.source))));
  OV_TRY(mem.put(r, projectile::kOffsetX, l.offset_x));
  OV_TRY(mem.put(r, projectile::kOffsetY, l.offset_y));
  OV_TRY(mem.put(r, projectile::kMode, l.mode));
  OV_TRY(mem.put(r, projectile::kAmount, l.amount));
  OV_TRY(mem.put(r, projectile::kVariant, l.variant));
  OV_TRY(mem.put(r, projectile::kFollowUp, 0));
  return mem.put(r, projectile::kLaunchB, 0);
}

Result<u32> set(MemoriaJogo& mem, u32 slot, const Launch& l, DamageFn damage) {
  OV_ASSIGN(const u32 r, slot_record(mem, slot));
  // Comes before the choice by kind because line() reads position, target and arc from the record,
  // hit() reads mode and amount, and the cases below replace some of the values written here. An
  // occupied slot is overwritten without a check.
  OV_TRY(write_start(mem, r, l));

  // By kind.
  const auto follow = [&](u8 step, bool pending) -> Status {
    // Without the pending flag the step number has no effect, since flight() tests the flag as
    // well.
    OV_TRY(mem.put(r, projectile::kFollowStep, step));
    if (pending) OV_TRY(mem.put(r, projectile::kFollowUp, 1));
    return {};
  };
  switch (as_projectile_kind(l.kind)) {
    case ProjectileKind::Kind1:
      // With the mark off, a projectile launched into a slot further along than the one being
      // advanced already moves in the current pass.
      OV_TRY(mem.put(r, projectile::kNew, 0));
      OV_TRY(follow(15, true));
      OV_TRY(line(mem, r));
      OV_TRY(mem.put(r, projectile::kLaunchB, 10));
      break;
    case ProjectileKind::Kind2:
      OV_TRY(follow(10, true));
      OV_TRY(line(mem, r));
      break;
    case ProjectileKind::Kind3:
      OV_TRY(follow(8, true));
      OV_TRY(line(mem, r));
      break;
    case ProjectileKind::Kind4:
      OV_TRY(follow(4, true));
      OV_TRY(line(mem, r));
      break;
    case ProjectileKind::Kind5:
      OV_TRY(line(mem, r));
      break;
    case ProjectileKind::Kind9:
      OV_TRY(mem.put(r, projectile::kNew, 0));
      OV_TRY(follow(2, false));
      OV_TRY(mem.put(r, projectile::kLaunchA, 5));
      OV_TRY(mem.put(r, projectile::kFollowUp, 1));
      OV_TRY(line(mem, r));
      OV_TRY(mem.put(r, projectile::kLaunchB, 5));
      break;
    case ProjectileKind::Kind10:
    case ProjectileKind::Kind11:
    case ProjectileKind::Kind12:
      OV_TRY(follow(2, false));
      OV_TRY(mem.put(r, projectile::kLaunchA, 5));
      OV_TRY(mem.put(r, projectile::kFollowUp, 1));
      OV_TRY(line(mem, r));
      break;
    case ProjectileKind::Kind13:
      OV_TRY(follow(2, false));
      OV_TRY(mem.put(r, projectile::kLaunchA, 5));
      OV_TRY(line(mem, r));
      break;
    case ProjectileKind::Spark15:
    case ProjectileKind::Spark16:
      // These kinds have no line: an arced one starts at full height, the value an arc launched by
      // line() climbs towards.
      if (l.arc != 0) OV_TRY(mem.put(r, projectile::kHeight, 12800));
      break;
    case ProjectileKind::Kind17:
      OV_TRY(mem.put(r, projectile::kNew, 0));
      OV_TRY(follow(15, false));
      OV_TRY(line(mem, r));
      OV_TRY(mem.put(r, projectile::kLaunchB, 10));
      break;
    case ProjectileKind::Kind20:
    case ProjectileKind::Kind21:
    case ProjectileKind::Kind22:
    case ProjectileKind::Kind23:
      OV_TRY(mem.put(r, projectile::kNew, 0));
      OV_TRY(follow(15, false));
      OV_TRY(line(mem, r));
      OV_TRY(mem.put(r, projectile::kLaunchB, 10));
      OV_TRY(mem.put(r, projectile::kLaunchA, 20));
      break;
    case ProjectileKind::Blow26:
      // The blow lands during the launch itself; later passes only wait for its animation and free
      // the slot.
      OV_TRY(hit(mem, r, l.target, false, damage));
      break;
    case ProjectileKind::Spell28:
      return unported("ProjectileSet SortilegeGetRayonEffet", spell_queries::key::kEffectRadius);
    case ProjectileKind::Spell29:
    case ProjectileKind::Nova:
      OV_TRY(line(mem, r));
      OV_TRY(mem.put(r, projectile::kLaunchA, 20));
      break;
    default:
      break;
  }
  return slot;
}

// Takes the lowest free slot. The return value is the slot used, or the table size when none is
// free, so a caller that needs the record must compare it with the size first.
Result<u32> init(MemoriaJogo& mem, const Launch& l, DamageFn damage) {
  // The active flags read from one view of the whole table when it lies in
  // one region (every slot's record then exists and is declared); else slot
  // by slot, failing at the first slot that does.
  OV_ASSIGN(const u32 table, mem.u32(memory_map::kProjectileTable));
  // The view is only read until a free slot is found; the function then returns through set(), so
  // it is not used after the table has been written.
  if (const auto view = mem.read(table, projectile::kSlots * projectile::kSize)) {
    for (u32 s = 0; s < projectile::kSlots; ++s) {
      if (detail::field_at(view->data() + projectile::kSize * s, projectile::kActive) == 0)
        return set(mem, s, l, damage);
    }
    return projectile::kSlots;  // the table is full: nothing is launched
  }
  for (u32 s = 0; s < projectile::kSlots; ++s) {
    OV_ASSIGN(const u32 r, slot_record(mem, s));
    OV_ASSIGN(const u8 active, mem.get(r, projectile::kActive));
    if (active == 0) return set(mem, s, l, damage);
  }
  return projectile::kSlots;  // the table is full: nothing is launched
}

// Sets up an integer line walk that flight() follows one pixel per call. For dx 96 and dy -32
// there are 96 steps, the straight step is 1, the diagonal 1 - 8192 = -8191, the error starts at
// 64 - 96 = -32 and changes by +64 or -128. The errors run -32, 32, -96, -32, so one step in three
// is diagonal and 32 rows are crossed.
Status line(MemoriaJogo& mem, u32 r) {
  // From the projectile's pixel to the target cell's centre.
  OV_ASSIGN(const u16 x0, mem.get(r, projectile::kX));
  OV_ASSIGN(const u16 y0, mem.get(r, projectile::kY));
  OV_ASSIGN(const u16 t, mem.get(r, projectile::kTarget));
  // The difference is taken modulo 2^16 and then read as signed: from x 200 to a centre at 112 it
  // is 65448, which reads as -88.
  const i32 dx = static_cast<i16>(static_cast<u16>(32u * cell_x(t) + 16u - x0));
  const i32 dy = static_cast<i16>(static_cast<u16>(32u * cell_y(t) + 16u - y0));
  // Steps along the major axis, the minor one taken by the error term.
  const i32 ax = std::abs(dx);
  const i32 ay = std::abs(dy);
  const i32 sx = dx < 0 ? -1 : 1;
  const i32 sy = dy < 0 ? -8192 : 8192;
  const i32 major = std::max(ax, ay);
  const i32 minor = std::min(ax, ay);
  // The line's state, in pixels packed 8192 to a row.
  OV_TRY(mem.put(r, projectile::kStepsLeft, static_cast<u16>(major)));
  // On a tie the vertical step is stored but never used: the error starts at the major length, its
  // diagonal increment is 0, and so every step is diagonal.
  OV_TRY(set_i16(mem, r, projectile::kStraight, ay < ax ? sx : sy));
  OV_TRY(set_i16(mem, r, projectile::kErrorStraight, 2 * minor));
  OV_TRY(set_i16(mem, r, projectile::kDiagonal, sx + sy));
  OV_TRY(set_i16(mem, r, projectile::kErrorDiagonal, 2 * (minor - major)));
  // The column must stay below 8192 or it would spill into the row; the last pixel of column 255
  // is 255 * 32 + 31 = 8191.
  OV_TRY(mem.put(r, projectile::kPacked, u32{x0} + 8192u * y0));
  OV_TRY(set_i16(mem, r, projectile::kError, 2 * minor - major));
  // An arc climbs evenly over the whole flight.
  OV_ASSIGN(const u8 arc, mem.get(r, projectile::kArc));
  if (arc != 0) {
    // Guards the division when source pixel and target centre coincide. The quotient is rounded
    // down, so the climb may end slightly short: 96 steps of 133 reach 12768, not 12800.
    OV_TRY(mem.put(r, projectile::kHeightStep, static_cast<u16>(major == 0 ? 12800 : 12800 / major)));
    OV_TRY(mem.put(r, projectile::kHeight, 0));
  }
  return {};
}

// Frames change once per game step but this runs in each pass, so a kind whose waiting is over
// would repeat its action in the next pass unless it clears its active flag.
Status detail::advance_as(MemoriaJogo& mem, u32 r, u8 kind, u8 a, DamageFn damage) {
  if (detail::waits(kind, a)) return {};
  switch (as_projectile_kind(kind)) {
    case ProjectileKind::Hit14:
    case ProjectileKind::Spark15:
    case ProjectileKind::Spark16:
    case ProjectileKind::Blow26:
    case ProjectileKind::Kind27:
    case ProjectileKind::Puff31:
    case ProjectileKind::Puff32:
      return mem.put(r, projectile::kActive, 0);
    case ProjectileKind::Kind24:
      OV_TRY(impact(mem, r, damage));
      return mem.put(r, projectile::kActive, 0);
    case ProjectileKind::Kind25: {
      OV_TRY(impact(mem, r, damage));
      OV_ASSIGN(const u32 rnd, core_routines::random(mem));
      OV_ASSIGN(const u16 d, mem.get(r, projectile::kTarget));
      // The number is drawn whether or not the ground can be scorched, so the generator advances
      // equally on any terrain.
      OV_TRY(mark_ground(mem, d, rnd));
      return mem.put(r, projectile::kActive, 0);
    }
    case ProjectileKind::Explosion6:
    case ProjectileKind::Explosion7:
    case ProjectileKind::Explosion8:
    case ProjectileKind::Burning18:
    case ProjectileKind::Burning19:
    case ProjectileKind::AirshipFall34: {
      // Freeing the slot first is possible here because mark_ground() launches nothing that could
      // take it.
      OV_TRY(mem.put(r, projectile::kActive, 0));
      OV_ASSIGN(const u32 rnd, core_routines::random(mem));
      OV_ASSIGN(const u16 d, mem.get(r, projectile::kTarget));
      return mark_ground(mem, d, rnd);
    }
    case ProjectileKind::Burst33:
      return burst(mem, r, damage);
    case ProjectileKind::Spell28:
    case ProjectileKind::Spell29:
    case ProjectileKind::Nova:
      // Spell projectiles follow their own lifecycle.
      return spell_projectile_lifecycle::advance(mem, r);
    default:
      return flight(mem, r, kind, damage);  // waits() leaves only the flying kinds here
  }
}

Status advance(MemoriaJogo& mem, u32 r, DamageFn damage) {
  OV_ASSIGN(const u8 kind, mem.get(r, projectile::kKind));
  OV_ASSIGN(const u8 a, mem.get(r, projectile::kFrame));
  return detail::advance_as(mem, r, kind, a, damage);
}

// The hit falls on the stored target cell, not on the pixel reached, and an arced shot passes its
// arc on as the flag.
Status impact(MemoriaJogo& mem, u32 r, DamageFn damage) {
  OV_ASSIGN(const u16 d, mem.get(r, projectile::kTarget));
  OV_ASSIGN(const u8 arc, mem.get(r, projectile::kArc));
  return hit(mem, r, d, arc != 0, damage);
}

namespace {

// hit(), for a cell of an area shot's block when `nearby` gathers the units
// around the block: the game's own damage asks them (it forgets them before
// it writes); any other damage function is called as hit() calls it, and
// may write anything, so they are forgotten first.
Status hit_near(MemoriaJogo& mem, u32 r, u16 cell, bool flag, DamageFn damage, hit_common::Nearby* nearby) {
  OV_ASSIGN(const u8 mode, mem.get(r, projectile::kMode));
  // Modes other than 1 and 3 are refused before any damage function is called, including one
  // supplied by the caller.
  if (mode != 1 && mode != 3) return unported("ProjectileInfligeDegat damage mode", damage::kImpactRoutine);
  OV_ASSIGN(const u16 amount, mem.get(r, projectile::kAmount));
  if (nearby != nullptr) {
    if (damage == hit_cell) return damage::impact_mode(mem, cell, mode, amount, flag, *nearby);
    nearby->forget();
  }
  OV_TRY(damage(mem, cell, mode, amount, flag));
  return {};
}

}  // namespace

Status hit(MemoriaJogo& mem, u32 r, u16 cell, bool flag, DamageFn damage) {
  return hit_near(mem, r, cell, flag, damage, nullptr);
}

Status area_arrival(MemoriaJogo& mem, u32 r, DamageFn damage) {
  OV_ASSIGN(const u16 d, mem.get(r, projectile::kTarget));
  const u32 x = cell_x(d);
  const u32 y = cell_y(d);
  // The existing neighbours, each hit without the arc flag.
  struct Neighbour {
    i32 offset;
    bool exists;
  };
  // The offsets are cell numbers, 256 to a row. The edge tests are needed because plain addition
  // would wrap: one cell left of column 0 is column 255 of the row above.
  const Neighbour around[8] = {
      {-1, x > 0},
      {1, x < 255},
      {-257, y > 0 && x > 0},
      {-256, y > 0},
      {-255, y > 0 && x < 255},
      {255, y < 255 && x > 0},
      {256, y < 255},
      {257, y < 255 && x < 255},
  };
  // The hits of the block ask the units around it, gathered once for all of
  // them while none writes (a hit writes only when it lands on a unit or a
  // structure).
  i32 first = d;
  // The range spans the cells to be hit in numeric order: an inner target 0x0505 gives 0x0404 to
  // 0x0606, the corner 0x0000 gives 0x0000 to 0x0101. Each hit below falls inside it, as the
  // shared gathering requires.
  i32 last = d;
  for (const Neighbour& n : around) {
    if (!n.exists) continue;
    first = std::min(first, i32{d} + n.offset);
    last = std::max(last, i32{d} + n.offset);
  }
  hit_common::Nearby nearby(static_cast<u16>(first), static_cast<u16>(last));
  // The target cell first, as impact() hits it.
  OV_ASSIGN(const u8 arc, mem.get(r, projectile::kArc));
  OV_TRY(hit_near(mem, r, d, arc != 0, damage, &nearby));
  // All hits are finished before the first explosion is launched, since init() writes records and
  // the gathered units may not be used across such a write.
  for (const Neighbour& n : around) {
    if (n.exists) {
      OV_TRY(hit_near(mem, r, static_cast<u16>(static_cast<i32>(d) + n.offset), false, damage, &nearby));
    }
  }
  // Explosions over the block around the target; a full table skips a cell
  // but still draws its random number.
  const bool inner_row = y >= 1 && y <= 254;
  const bool inner_col = x >= 1 && x <= 254;
  const u32 rows = inner_row ? 3 : 2;
  const u32 cols = inner_col ? 3 : 2;
  const u32 row_advance = inner_row ? 253 : 254;
  // The first cell is the north-west neighbour with each coordinate stopped at 0: target 0x0505
  // starts at 0x0404 and target 0x0005 at 0x0004.
  u32 h = (x > 0 ? x - 1 : 0) + 256 * (y > 0 ? y - 1 : 0);
  for (u32 row = 0; row < rows; ++row) {
    for (u32 col = 0; col < cols; ++col) {
      OV_ASSIGN(const u32 rnd, core_routines::random(mem));
      OV_ASSIGN(const Launch l, inherited(mem, r, explosion(rnd), static_cast<u16>(h), d, 0, 0));
      OV_TRY(init(mem, l, damage));
      ++h;
    }
    h += row_advance;
  }
  return {};
}

// Computes the next animation frame without touching the record; no value means that the kind,
// such as 9 to 13, keeps its frame.
std::optional<u8> next_frame(u8 kind, u8 frame, u8 counter) {
  const u32 f = frame;
  switch (as_projectile_kind(kind)) {
    case ProjectileKind::Kind1:
    case ProjectileKind::Kind2:
    case ProjectileKind::Kind3:
    case ProjectileKind::Kind4:
    case ProjectileKind::Kind5:
    case ProjectileKind::Kind17:
      // The clock is added to the frame rather than stepping it by one: frame 2 at counter 7 gives
      // 9 & 3 = 1.
      return static_cast<u8>((f + counter) & 3);
    case ProjectileKind::Kind20:
    case ProjectileKind::Kind21:
    case ProjectileKind::Kind22:
    case ProjectileKind::Kind23:
      return static_cast<u8>((f + counter) & 7);
    case ProjectileKind::Spell29:
    case ProjectileKind::Nova: {
      // Frames 12 to 19 cycle once reached.
      if (f < 12) return static_cast<u8>(f + 1);
      // Frame 19 gives 20 % 20 = 0, which is turned into 12, so the opening frames 0 to 11 are not
      // shown again.
      const u32 next = (f + 1) % 20;
      return static_cast<u8>(next == 0 ? 12 : next);
    }
    case ProjectileKind::Explosion6:
    case ProjectileKind::Explosion7:
    case ProjectileKind::Explosion8:
    case ProjectileKind::Hit14:
    case ProjectileKind::Spark15:
    case ProjectileKind::Spark16:
    case ProjectileKind::Burning18:
    case ProjectileKind::Burning19:
    case ProjectileKind::Kind24:
    case ProjectileKind::Kind25:
    case ProjectileKind::Blow26:
    case ProjectileKind::Kind27:
    case ProjectileKind::Spell28:
    case ProjectileKind::Puff31:
    case ProjectileKind::Puff32:
    case ProjectileKind::Burst33:
    case ProjectileKind::AirshipFall34:
      return static_cast<u8>(f + 1);
    default:
      return std::nullopt;
  }
}

// Hands the table base back so that the passes need not read it again. Free slots are animated
// too, which has no lasting effect because write_start() resets the frame.
Result<u32> detail::animate(MemoriaJogo& mem) {
  // The table and the animation clock.
  OV_ASSIGN(const u32 table, mem.u32(memory_map::kProjectileTable));
  OV_ASSIGN(const u8 counter, mem.u8(memory_map::kFrameCounter));
  for (u32 i = 0; i < projectile::kSlots; ++i) {
    const u32 r = table + projectile::kSize * i;
    OV_ASSIGN(const u8 kind, mem.get(r, projectile::kKind));
    OV_ASSIGN(const u8 frame, mem.get(r, projectile::kFrame));
    if (const auto next = next_frame(kind, frame, counter)) {
      OV_TRY(mem.put(r, projectile::kFrame, *next));
    }
  }
  return table;
}

Result<u32> calcul_plain(MemoriaJogo& mem) {
  // Must run before the passes, as advance() decides by the frame whether a projectile still
  // waits. One launched during the passes keeps frame 0 until the next call.
  OV_ASSIGN(const u32 table, detail::animate(mem));
  auto record = [table](u32 i) { return table + projectile::kSize * i; };

  // Thirty movement passes: every active projectile takes a step, but one
  // launched during the pass, which first moves in the next one; then the
  // launched flags are cleared.
  for (u32 pass = 0; pass < kPasses; ++pass) {
    for (u32 i = 0; i < projectile::kSlots; ++i) {
      // Read afresh for each slot, because advancing an earlier slot may have launched a
      // projectile into this one or freed it.
      OV_ASSIGN(const u8 active, mem.get(record(i), projectile::kActive));
      if (active == 0) continue;
      OV_ASSIGN(const u8 launched, mem.get(record(i), projectile::kNew));
      if (launched == 0) OV_TRY(advance(mem, record(i)));
    }
    // A loop of its own, so that a projectile launched into a slot already passed also loses its
    // mark now; cleared during the first loop, it would sit out the next pass as well.
    for (u32 i = 0; i < projectile::kSlots; ++i) {
      OV_ASSIGN(const u8 launched, mem.get(record(i), projectile::kNew));
      if (launched != 0) OV_TRY(mem.put(record(i), projectile::kNew, 0));
    }
  }

  return 0u;
}

}  // namespace ov_core::projectiles
